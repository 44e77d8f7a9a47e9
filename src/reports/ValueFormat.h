#pragma once
// How a value prints: plain, or through a number, date or money format.
//
// Number formats: "0", "0.00", "#,##0.00", with optional text around them
// ("¥0.00元"); "#" after the point drops trailing zeros. Numbers round half
// up on their decimal digits, as the windows show amounts (2.675 → "2.68").
// Date formats use Qt's letters ("yyyy-MM-dd", "yyyy年M月d日 hh:mm"). "大写"
// writes an amount in Chinese capital numerals ("壹拾贰元伍角"). A value that
// does not fit the format prints plain.

#include <QString>
#include <QVariant>
#include <optional>

namespace zorvel::reports {

// Numbers up to 15 significant digits, date-times as "yyyy-MM-dd hh:mm:ss",
// NULL as empty text.
QString plainText(const QVariant& v);
QString formatValue(const QVariant& v, const QString& format);
// The value as a number, when it is one (text is trimmed first).
std::optional<double> numberOf(const QVariant& v);
// An amount in Chinese capital numerals, rounded to the fen.
QString chineseMoney(double amount);

} // namespace zorvel::reports
