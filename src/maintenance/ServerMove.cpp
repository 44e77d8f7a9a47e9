#include "ServerMove.h"

#include <QDir>

namespace zorvel {

namespace {

bool hasStrayCharacters(const QString& text)
{
    for (const QChar c : text)
        if (c.isSpace() || c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('\\'))
            return true;
    return false;
}

} // namespace

ServerMove::ServerMove(Connection& c)
    : c_(c)
{
}

ServerMove::Check ServerMove::check(const Target& t) const
{
    if (c_.isServer())
        return {Field::None, QStringLiteral("本工作站已经使用服务器上的数据库，不需要迁移。")};
    const struct {
        Field field;
        const char* caption;
        QString value;
        bool plainName; // no spaces or quotes
    } boxes[] = {
        {Field::Server, "服务器名", t.server.trimmed(), true},
        {Field::Database, "数据库名", t.database.trimmed(), true},
        {Field::Login, "登录ID", t.login.trimmed(), false},
    };
    for (const auto& b : boxes) {
        if (b.value.isEmpty())
            return {b.field, QStringLiteral("请填写“%1”！").arg(QString::fromUtf8(b.caption))};
        if (b.plainName && hasStrayCharacters(b.value))
            return {b.field, QStringLiteral("“%1”中不能有空格、引号或反斜杠！").arg(QString::fromUtf8(b.caption))};
    }
    return {};
}

ConnectionSettings ServerMove::settings(const Target& t) const
{
    return ConnectionSettings::server(t.server.trimmed(), t.database.trimmed(), t.login.trimmed(), t.password);
}

schema::FileUse ServerMove::lookAtFile()
{
    c_.close();
    return schema::embeddedFileUse(file());
}

QString ServerMove::inUseQuestion(const QString& file, const schema::FileUse& use)
{
    return QStringLiteral("%1\n\n仍要现在迁移吗？")
        .arg(schema::fileUseText(QDir::toNativeSeparators(file), use).section(QLatin1Char('\n'), 0, 0));
}

schema::CopyReport ServerMove::copy(const QString& file, const ConnectionSettings& target,
                                    const schema::BackupPace& pace)
{
    schema::CopyOptions options;
    options.progress = [&pace](const schema::CopyProgress& p) {
        return !pace.progress || pace.progress(p.percent(), p.text());
    };
    try {
        return schema::copyToServer(file, target, options);
    } catch (const schema::CopyCancelled&) {
        throw schema::BackupCancelled();
    }
}

QString ServerMove::introduction(const QString& file)
{
    return QStringLiteral("把本机的门诊数据库 %1 整个复制到服务器上一个空的 PostgreSQL 数据库（字符集 UTF8，"
                          "PostgreSQL 11 以上）。复制后核对每张表的行数和每个数值列的合计，全部相符才保留；"
                          "本机的文件不会被改动。完成后打开“数据库连接配置”，把本工作站指向服务器。")
        .arg(QDir::toNativeSeparators(file));
}

QString ServerMove::cancelQuestion()
{
    return QStringLiteral("正在迁移到服务器，确定要取消吗？服务器上不会留下任何数据。");
}

QString ServerMove::cancelledMessage()
{
    return QStringLiteral("迁移已取消，服务器上没有留下任何数据。");
}

QString ServerMove::differsMessage()
{
    return QStringLiteral("核对不相符（见核对结果中标出的表），复制已撤销，服务器上没有留下任何数据。");
}

QString ServerMove::doneMessage(const schema::CopyReport& r)
{
    return QStringLiteral("迁移完成：%1 张表、%2 行已复制到服务器，每张表的行数和合计都相符（用时 %3 秒）。\n"
                          "接下来在“数据库连接配置”中确认，把本工作站指向服务器。")
        .arg(r.tables.size())
        .arg(r.rows)
        .arg(r.seconds, 0, 'f', 1);
}

QString ServerMove::pointedMessage()
{
    return QStringLiteral("本工作站已指向服务器，请重新登录。其他工作站请在登录窗口的“数据库连接配置”中同样指向它；"
                          "本机的数据库文件不再使用，请保留它作为备份。");
}

QString ServerMove::stillOnFileMessage()
{
    return QStringLiteral("本工作站仍使用本机的数据库文件。以后可以在登录窗口的“数据库连接配置”中指向服务器；"
                          "在那之前，本机文件上的改动不会带到服务器。");
}

} // namespace zorvel
