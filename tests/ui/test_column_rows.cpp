// The list models' compact rows: every value a query or a caller hands them
// comes back as it was, type and all (prices to their last bit), and a list
// over them shows, sorts and filters as it did over the values themselves.
#include "ui/ColumnRows.h"
#include "ui/TableModels.h"

#include <QDateTime>
#include <QStandardItemModel>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace zorvel;

namespace {

// The same value: the same type, nullness and content (doubles bit for bit,
// texts null apart from empty).
bool same(const QVariant& a, const QVariant& b)
{
    if (a.isValid() != b.isValid() || a.typeId() != b.typeId() || a.isNull() != b.isNull())
        return false;
    if (!a.isValid() || a.isNull())
        return true;
    if (a.typeId() == QMetaType::Double)
        return std::bit_cast<quint64>(a.toDouble()) == std::bit_cast<quint64>(b.toDouble());
    if (a.typeId() == QMetaType::QString)
        return a.toString().isNull() == b.toString().isNull() && a.toString() == b.toString();
    if (a.typeId() == QMetaType::QDateTime)
        return a.toDateTime() == b.toDateTime() && a.toDateTime().timeSpec() == b.toDateTime().timeSpec()
            && a.toDateTime().offsetFromUtc() == b.toDateTime().offsetFromUtc();
    return a == b;
}

std::string describe(const QVariant& v)
{
    return QStringLiteral("%1(%2%3)")
        .arg(QString::fromLatin1(v.typeName() ? v.typeName() : "invalid"), v.isNull() ? QStringLiteral("NULL ") : QString(),
             v.toString())
        .toStdString();
}

// Values as the back ends and the windows hand them to a list.
QVariantList samples()
{
    const QDateTime local(QDate(2026, 12, 31), QTime(23, 59, 59, 123), Qt::LocalTime);
    return {
        QVariant(),
        QVariant(QMetaType::fromType<QString>()), // NULL of a text column
        QVariant(QMetaType::fromType<double>()),
        QVariant(QMetaType::fromType<qlonglong>()),
        QVariant(QString()),
        QVariant(QStringLiteral("")),
        QVariant(QStringLiteral("盒")),
        QVariant(QStringLiteral("10mg")), // as long as a cell holds in place
        QVariant(QStringLiteral("10mg*")),
        QVariant(QStringLiteral("阿莫西林胶囊（0.25g×24粒）")),
        QVariant(QStringLiteral("AB-01     ")), // a fixed-width code with its padding
        QVariant(QStringLiteral("𠀀𠀁草")),        // beyond the basic plane
        QVariant(QStringLiteral("a\u0000b")),
        QVariant(0),
        QVariant(-1),
        QVariant(std::numeric_limits<int>::max()),
        QVariant(std::numeric_limits<int>::min()),
        QVariant(qlonglong(9007199254740993LL)), // 2^53 + 1: no double holds it
        QVariant(std::numeric_limits<qlonglong>::min()),
        QVariant(std::numeric_limits<qlonglong>::max()),
        QVariant(0.1 + 0.2),
        QVariant(1.0 / 3.0),
        QVariant(12.3456789012345678), // a price of full precision
        QVariant(2.675),                // rounds down as a double: kept as it is
        QVariant(-0.0),
        QVariant(1e300),
        QVariant(std::numeric_limits<double>::denorm_min()),
        QVariant(std::numeric_limits<double>::infinity()),
        QVariant(true),
        QVariant(false),
        QVariant(QDate(2027, 1, 3)),
        QVariant(QDate()),
        QVariant(QTime(23, 59, 59, 999)),
        QVariant(local),
        QVariant(local.toUTC()),
        QVariant(QDateTime(QDate(2027, 1, 3), QTime(8, 0), QTimeZone(8 * 3600))),
        QVariant(QByteArray("\x00\x01", 2)),
        QVariant(uint(4000000000U)),
        QVariant(qulonglong(18446744073709551615ULL)),
    };
}

} // namespace

TEST(ColumnRows, EveryValueComesBackAsItWas)
{
    const QVariantList values = samples();
    // The samples as a column, and as a row, beside one another.
    QList<QVariantList> byColumn;
    for (const QVariant& v : values)
        byColumn << QVariantList{QStringLiteral("前"), v, 7};
    ColumnRows rows(byColumn);
    rows << values;
    ASSERT_EQ(rows.size(), values.size() + 1);
    ASSERT_EQ(rows.columns(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(describe(values[i]));
        EXPECT_TRUE(same(rows.value(i, 1), values[i])) << describe(rows.value(i, 1));
        EXPECT_TRUE(same(rows.value(values.size(), int(i)), values[i])) << describe(rows.value(values.size(), int(i)));
        EXPECT_EQ(rows.isNull(i, 1), values[i].isNull());
        EXPECT_TRUE(same(rows.value(i, 0), QVariant(QStringLiteral("前"))));
        EXPECT_TRUE(same(rows.value(i, 2), QVariant(7)));
        // The rows narrower than the widest end in invalid values.
        EXPECT_FALSE(rows.value(i, 3).isValid());
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    rows.setValue(0, 1, nan);
    EXPECT_TRUE(std::isnan(rows.value(0, 1).toDouble()));

    // Copied rows share their cells until one of them changes.
    ColumnRows copy = rows;
    EXPECT_TRUE(copy.isSharedWith(rows));
    copy.setValue(9, 1, QStringLiteral("短"));
    copy.setValue(6, 1, QStringLiteral("一个比原来长得多的药品名称"));
    EXPECT_FALSE(copy.isSharedWith(rows));
    EXPECT_TRUE(same(rows.value(9, 1), values[9]));
    EXPECT_TRUE(same(rows.value(6, 1), values[6]));
    EXPECT_EQ(copy.value(9, 1).toString(), QStringLiteral("短"));
    EXPECT_EQ(copy.value(6, 1).toString(), QStringLiteral("一个比原来长得多的药品名称"));

    // Rows taken one by one from others keep their texts and kept-aside values.
    ColumnRows picked;
    for (qsizetype r = rows.size() - 1; r >= 1; --r)
        picked.appendRow(rows, r);
    picked.squeeze();
    for (qsizetype i = 1; i < values.size(); ++i)
        EXPECT_TRUE(same(picked.value(rows.size() - 1 - i, 1), values[i])) << describe(values[i]);
    EXPECT_EQ(picked.mid(0, 1), rows.mid(rows.size() - 1, 1));

    // Many rows and texts, past the blocks they are held in, one text
    // longer than a block; a copy changed in its later rows only.
    const auto name = [](int i) { return QStringLiteral("药品名称第%1号").arg(i, 5, 10, QLatin1Char('0')); };
    const QString longest(20000, QChar(0x836F));
    ColumnRows many;
    for (int i = 0; i < 3000; ++i)
        many << QVariantList{name(i), i == 1234 ? QVariant(longest) : QVariant(double(i) / 7.0), qlonglong(i)};
    ColumnRows changed = many;
    changed.setValue(2999, 0, QStringLiteral("末行改名"));
    bool kept = true;
    for (int i = 0; i < 3000; ++i)
        kept = kept && many.value(i, 0).toString() == name(i) && many.value(i, 2).toLongLong() == i
            && (i == 1234 ? many.value(i, 1).toString() == longest : many.value(i, 1).toDouble() == double(i) / 7.0)
            && (i == 2999 || changed.value(i, 0).toString() == name(i));
    EXPECT_TRUE(kept);
    EXPECT_EQ(changed.value(2999, 0).toString(), QStringLiteral("末行改名"));
}

// A list of every kind of column over the rows shows what it showed over the
// values themselves (texts, amounts, numbers, date-times and the typed value
// of exports), and sorting and filtering it lists the rows in the same order
// as a list of those texts does.
TEST(ColumnRows, AListShowsSortsAndFiltersAsOverTheValues)
{
    using K = ColumnSpec::Kind;
    const QList<ColumnSpec> specs{{"YPMC", "名称", K::Text},
                                  {"LSDJ", "单价", K::Money},
                                  {"SL", "数量", K::Number},
                                  {"RQ", "日期", K::DateTime}};
    const QVariantList values = samples();
    QList<QVariantList> source;
    // Each sample in every column, beside names and prices of their own.
    for (qsizetype i = 0; i < values.size(); ++i)
        source << QVariantList{values[i], values[i], values[i], values[i]};
    const QStringList names{QStringLiteral("阿莫西林"), QStringLiteral("amx片"), QStringLiteral("头孢克肟"),
                            QStringLiteral("AMX胶囊"), QString(), QStringLiteral("维生素C"), QStringLiteral("  氨溴索  ")};
    for (qsizetype i = 0; i < 60; ++i)
        source << QVariantList{names[i % names.size()].isNull() ? QVariant(QMetaType::fromType<QString>())
                                                                : QVariant(names[i % names.size()]),
                               QVariant(double(i % 13) * 1.005 + 0.0001 * double(i)), QVariant(qlonglong(i * 37 % 11 - 5)),
                               QVariant(QStringLiteral("2026-0%1-1%2 08:%3:00").arg(1 + i % 9).arg(i % 10).arg(10 + i % 50))};
    RowsModel model(specs);
    model.setRows(QStringList{"YPMC", "LSDJ", "SL", "RQ"}, source);

    // The texts the model showed when it held the values themselves.
    QStandardItemModel old(int(source.size()), int(specs.size()));
    for (int r = 0; r < source.size(); ++r)
        for (int c = 0; c < specs.size(); ++c) {
            const QVariant& v = source[r][c];
            SCOPED_TRACE(describe(v) + " as kind " + std::to_string(c));
            EXPECT_EQ(model.index(r, c).data(Qt::DisplayRole).toString(), cellText(v, specs[c].kind));
            EXPECT_TRUE(same(model.index(r, c).data(kTypedValueRole), typedValue(v, specs[c].kind)));
            EXPECT_TRUE(same(model.value(r, specs[c].field), v));
            old.setItem(r, c, new QStandardItem(cellText(v, specs[c].kind)));
        }

    const auto order = [](const ContainsFilter& f) {
        QList<int> rows;
        for (int r = 0; r < f.rowCount(); ++r)
            rows << f.mapToSource(f.index(r, 0)).row();
        return rows;
    };
    ContainsFilter compact({0, 1, 3});
    compact.setSourceModel(&model);
    ContainsFilter reference({0, 1, 3});
    reference.setSourceModel(&old);
    for (const QString& text : {QString(), QStringLiteral("amx"), QStringLiteral("西"), QStringLiteral("2026-03"),
                                QStringLiteral("1.0"), QStringLiteral("氨溴索")}) {
        compact.setText(text);
        reference.setText(text);
        for (int column = 0; column < specs.size(); ++column)
            for (const Qt::SortOrder o : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                SCOPED_TRACE(text.toStdString() + " sorted by " + std::to_string(column));
                compact.sort(column, o);
                reference.sort(column, o);
                EXPECT_EQ(order(compact), order(reference));
            }
    }
    compact.setText(QStringLiteral("amx"));
    EXPECT_EQ(compact.rowCount(), 18); // "amx片" and "AMX胶囊", 9 of each
}
