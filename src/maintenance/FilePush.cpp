#include "FilePush.h"

#include "db/Transaction.h"

#include "db/Base64.h"
#include "db/Connection.h"
#include "db/EmptyDate.h"
#include "reports/Report.h"
#include "reports/TemplateError.h"

#include <QFile>
#include <QFileInfo>

namespace zorvel::maintenance {

namespace {
const QString kBreaks3 = QStringLiteral("\n\n\n");
}

FilePush::Kind FilePush::reportFiles()
{
    return {QStringLiteral("MZ_SysFrxPath"), QStringLiteral("FrxName"), QStringLiteral("FrxName"),
            QStringLiteral("Frx"), true};
}

FilePush::Kind FilePush::programFiles()
{
    // Unlike report files, the list shows one column, Note, while the messages name another,
    // ExeName.
    return {QStringLiteral("MZ_SysExePath"), QStringLiteral("Note"), QStringLiteral("ExeName"), QStringLiteral("Exe"),
            false};
}

FilePush::FilePush(Connection& c, Kind kind, audit::Actor who)
    : c_(c)
    , kind_(std::move(kind))
    , who_(std::move(who))
    , rows_({{"XH", "序号", ColumnSpec::Kind::Number},
             {kind_.titleColumn, "文件名称"},
             {"UpdateFlag", "全院更新"},
             {"UpdateDate", "上传日期", ColumnSpec::Kind::DateTime}})
{
}

void FilePush::load()
{
    // Forgotten before the query, so that even a failed load leaves no choice from the old list.
    choose(-1);
    rows_.load(c_,
               QStringLiteral("SELECT XH, %1, %2, UpdateFlag, UpdateDate FROM %3 WHERE Flag = ? ORDER BY XH")
                   .arg(kind_.titleColumn, kind_.nameColumn, kind_.table),
               {QStringLiteral("1")});
}

void FilePush::choose(int row)
{
    if (row < 0 || row >= rows_.rowCount()) {
        chosenXh_ = QVariant();
        chosenTitle_.clear();
        chosenName_.clear();
        return;
    }
    // The values are copied, so the push depends on the row's XH and not on its position in the
    // grid.
    chosenXh_ = rows_.value(row, QStringLiteral("XH"));
    chosenTitle_ = rows_.value(row, kind_.titleColumn).toString().trimmed();
    chosenName_ = rows_.value(row, kind_.nameColumn).toString().trimmed();
}

std::optional<QString> FilePush::missing() const
{
    // With both missing, only the path is reported.
    if (path_.trimmed().isEmpty())
        return QStringLiteral("请点击“打开”选择程序!") + kBreaks3;
    if (!hasChosen())
        return QStringLiteral("请点击需要更新的程序!") + kBreaks3;
    return std::nullopt;
}

QString FilePush::question() const
{
    return QStringLiteral("确定要更新吗\n\n    文件名称:%1\n\n").arg(chosenName_);
}

QString FilePush::declinedMessage(const QString& name)
{
    return name + QStringLiteral("更新失败!") + kBreaks3;
}

int FilePush::rowNamed(const QString& name) const
{
    if (name.trimmed().isEmpty())
        return -1;
    for (int row = 0; row < rows_.rowCount(); ++row)
        if (nameOf(row) == name.trimmed())
            return row;
    return -1;
}

QString FilePush::nameOf(int row) const
{
    return rows_.value(row, kind_.nameColumn).toString().trimmed();
}

QString FilePush::replaceQuestion(const QString& name)
{
    return QStringLiteral("确定要用设计的报表替换“%1”吗？\n\n    文件名称:%1\n\n").arg(name);
}

FilePush::Result FilePush::push()
{
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        return {false, QStringLiteral("无法读取文件“%1”：%2\n%3").arg(path_, f.errorString(), declinedMessage())};
    const QByteArray bytes = f.readAll();
    // readAll() returns what it got even after an error; without this check a cut-off file could
    // be stored.
    if (f.error() != QFileDevice::NoError)
        return {false, QStringLiteral("无法读取文件“%1”：%2\n%3").arg(path_, f.errorString(), declinedMessage())};
    return pushBytes(bytes, QFileInfo(path_).fileName());
}

FilePush::Result FilePush::pushBytes(const QByteArray& bytes, const QString& source)
{
    if (!hasChosen())
        return {false, QStringLiteral("请点击需要更新的程序!") + kBreaks3};
    return store(chosenXh_, chosenName_, bytes, source);
}

FilePush::Result FilePush::pushBytesInto(int row, const QByteArray& bytes, const QString& source)
{
    if (row < 0 || row >= rows_.rowCount())
        return {false, QStringLiteral("请点击需要更新的程序!") + kBreaks3};
    return store(rows_.value(row, QStringLiteral("XH")), nameOf(row), bytes, source);
}

FilePush::Result FilePush::store(const QVariant& xh, const QString& name, const QByteArray& bytes,
                                 const QString& source)
{
    if (kind_.templates) {
        // Checked on a report of its own: what prints is what was checked.
        try {
            reports::Report check;
            check.load(bytes);
        } catch (const reports::TemplateError& e) {
            return {false, QStringLiteral("“%1”不能作为报表载入：%2\n原报表文件保持不变。\n%3")
                               .arg(source, e.message(), declinedMessage(name))};
        }
    }
    Transaction t(c_);
    const int changed =
        c_.execAffected(QStringLiteral("UPDATE %1 SET %2 = ?, UpdateDate = ? WHERE XH = ?").arg(kind_.table, kind_.dataColumn),
                        {base64::encode(bytes), nowStamp(), xh});
    if (changed < 1)
        return {false, QStringLiteral("没有找到序号为%1的记录。\n%2").arg(xh.toString(), declinedMessage(name))};
    audit::log(c_, who_,
               {.action = kind_.templates ? audit::action::kTemplatePush : audit::action::kProgramPush,
                .table = kind_.table, .key = xh.toString(), .quantity = double(bytes.size()),
                .after = QStringLiteral("%1 ← %2").arg(name, source)});
    t.commit();
    return {true, name + QStringLiteral("更新成功!") + kBreaks3};
}

void FilePush::setUpdateFlag(bool on)
{
    // Without a WHERE this also changes rows whose Flag is not "1", which load() does not list.
    c_.exec(QStringLiteral("UPDATE %1 SET UpdateFlag = ?").arg(kind_.table),
            {on ? QStringLiteral("是") : QStringLiteral("否")});
}

std::optional<QByteArray> FilePush::storedBytes(int row)
{
    if (row < 0 || row >= rows_.rowCount())
        return std::nullopt;
    const QVariant text = c_.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE XH = ?").arg(kind_.dataColumn, kind_.table),
                                    {rows_.value(row, QStringLiteral("XH"))});
    // A NULL or blank text counts as no file.
    if (text.isNull() || text.toString().trimmed().isEmpty())
        return std::nullopt;
    return base64::decode(text.toString());
}

QString FilePush::localFileName(const QString& chosen)
{
    // "a.rmf" stays as it is, "a" becomes "a.RMF" and "a.txt" becomes "a.txt.RMF".
    return chosen.endsWith(QStringLiteral(".RMF"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".RMF");
}

} // namespace zorvel::maintenance
