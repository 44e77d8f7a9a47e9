/*
 * Turns the text of a server field into a host list with ports and back again, and checks host,
 * port and root certificate values before a connection uses them. Small character and syntax tests
 * feed both the field parser and the checks on connection text values, so both accept the same
 * host names and ports. The checks report through a message, where an empty string means the value
 * passed. The parser instead returns no list at all and writes its message to the caller's
 * pointer. Apart from the certificate check, which reads a file, the functions work on their
 * arguments alone.
 */
#include "ServerAddress.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace zorvel::address {

namespace {

const QString kHint = QStringLiteral("几台服务器用英文逗号分开，端口写在主机名后、用冒号分开，如 db1:5432,db2:5432");

bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QChar(0x2018) || c == QChar(0x2019)
        || c == QChar(0x201C) || c == QChar(0x201D) || c == QLatin1Char('`');
}

bool isAsciiAlnum(QChar c)
{
    // Qt's letter test accepts letters of every script, so the limit of 128 is what keeps Chinese
    // or accented letters out of host names.
    return c.unicode() < 128 && c.isLetterOrNumber();
}

bool allDigits(const QString& s)
{
    // Empty counts as not numeric, so "db1:" with nothing after the colon fails the port check.
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool validPort(const QString& s)
{
    // Five characters at most keeps the number far inside an int, so toInt cannot overflow; 99999
    // gets this far and fails the range test.
    if (!allDigits(s) || s.size() > 5)
        return false;
    const int p = s.toInt();
    return p >= 1 && p <= 65535;
}

// A host name, an IPv4 address or a socket folder ("/run/postgresql").
bool validHostName(const QString& h)
{
    // A name of digits alone is refused. This also keeps "host,port" unambiguous, since a numeric
    // second item can never be a host.
    if (h.isEmpty() || allDigits(h))
        return false;
    // A slash is allowed only when the text begins with one, so "/run/postgresql" passes and
    // "db1/x" does not.
    const bool folder = h.startsWith(QLatin1Char('/'));
    for (QChar c : h)
        if (!(isAsciiAlnum(c) || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')
              || (folder && c == QLatin1Char('/'))))
            return false;
    return true;
}

// An IPv6 address as written inside brackets, with an optional zone.
bool validIpv6(const QString& h)
{
    // The colon is required, so a plain name such as "[db1]" is refused inside brackets.
    if (!h.contains(QLatin1Char(':')))
        return false;
    // "fe80::1%eth0" splits into the address "fe80::1" and the zone "eth0"; a "%" with nothing
    // after it is refused.
    const qsizetype zone = h.indexOf(QLatin1Char('%'));
    const QString address = zone < 0 ? h : h.left(zone);
    for (QChar c : address)
        if (!(c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
              || c == QLatin1Char(':') || c == QLatin1Char('.')))
            return false;
    if (zone >= 0) {
        const QString name = h.mid(zone + 1);
        if (name.isEmpty())
            return false;
        for (QChar c : name)
            if (!isAsciiAlnum(c))
                return false;
    }
    return true;
}

QString fieldProblem(const QString& field, const QString& text, const QString& what)
{
    // All four values go in with one arg call, so a "%1" typed by the user is shown as it is and
    // not taken for a placeholder.
    return QStringLiteral("“%1”写得不对：%2（“%3”）。\n%4").arg(field, what, text, kHint);
}

// What is wrong with the text as a whole: spaces, quotes, stray commas.
QString listProblem(const QString& text, bool spacesMatter)
{
    for (QChar c : text) {
        if (spacesMatter && c.isSpace())
            return QStringLiteral("不能有空格");
        if (isQuote(c))
            return QStringLiteral("不能有引号");
    }
    if (text.startsWith(QLatin1Char(',')) || text.endsWith(QLatin1Char(',')) || text.contains(QStringLiteral(",,")))
        return QStringLiteral("有多余的逗号");
    return {};
}

QString keyProblem(const QString& key, const QString& value, const QString& what)
{
    return QStringLiteral("连接文本中 %1 的值“%2”%3").arg(key, value, what);
}

// A DER certificate: an outer SEQUENCE spanning the whole block that starts
// with the SEQUENCE of the certificate's body.
bool looksLikeDerCertificate(const QByteArray& der)
{
    constexpr unsigned char kSequence = 0x30;
    if (der.size() < 4 || static_cast<unsigned char>(der[0]) != kSequence)
        return false;
    const auto first = static_cast<unsigned char>(der[1]);
    qsizetype header = 2;
    qsizetype length = first;
    // With the high bit set, the low seven bits count the length bytes that follow. For 30 82 03
    // 10 that is two bytes, giving a length of 784 and a header of 4, so the block must be 788
    // bytes long.
    if (first & 0x80) {
        const int bytes = first & 0x7f;
        // Checking the size here keeps the loop below inside the block.
        if (bytes < 1 || bytes > 4 || der.size() < 2 + bytes)
            return false;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | static_cast<unsigned char>(der[2 + i]);
        header = 2 + bytes;
    }
    return header + length == der.size() && header < der.size()
        && static_cast<unsigned char>(der[header]) == kSequence;
}

} // namespace

std::optional<HostList> parseServerField(const QString& text, const QString& field, QString* problem)
{
    const QString t = text.trimmed();
    HostList out;
    // An empty field is a valid answer with count 0 and port 5432, distinct from the nullopt that
    // marks a refusal.
    if (t.isEmpty())
        return out;
    auto refuse = [&](const QString& what, const QString& shown) -> std::optional<HostList> {
        if (problem)
            *problem = fieldProblem(field, shown, what);
        return std::nullopt;
    };
    if (const QString p = listProblem(t, true); !p.isEmpty())
        return refuse(p, t);
    QStringList items = t.split(QLatin1Char(','));
    QStringList hosts, ports;
    // The older form "host,port" of a single server.
    if (items.size() == 2 && allDigits(items[1]) && !items[0].contains(QLatin1Char(':'))) {
        if (!validPort(items[1]))
            return refuse(QStringLiteral("端口应是 1 到 65535 的数字"), t);
        // "db1,5433" is rewritten to "db1:5433", so the loop below handles a single form.
        items = {items[0] + QLatin1Char(':') + items[1]};
    }
    for (const QString& item : items) {
        QString host = item;
        QString port;
        if (item.startsWith(QLatin1Char('['))) {
            const qsizetype close = item.indexOf(QLatin1Char(']'));
            if (close < 0)
                return refuse(QStringLiteral("IPv6 地址少了“]”"), item);
            // For "[::1]:5432" the bracket closes at index 4, so the host is the three characters
            // "::1" and the rest is ":5432". The brackets are not kept in the list.
            host = item.mid(1, close - 1);
            const QString rest = item.mid(close + 1);
            if (!rest.isEmpty()) {
                if (!rest.startsWith(QLatin1Char(':')))
                    return refuse(QStringLiteral("“]”后只能写“:端口”"), item);
                port = rest.mid(1);
                if (!validPort(port))
                    return refuse(QStringLiteral("端口应是 1 到 65535 的数字"), item);
            }
            if (!validIpv6(host))
                return refuse(QStringLiteral("方括号里应是 IPv6 地址"), item);
        } else {
            const qsizetype colon = item.indexOf(QLatin1Char(':'));
            if (colon >= 0) {
                host = item.left(colon);
                port = item.mid(colon + 1);
                // This comes before the empty host test so that a bare "::1", whose first colon is
                // at index 0, gets the hint about brackets and not the one about a missing host
                // name.
                if (port.contains(QLatin1Char(':')))
                    return refuse(QStringLiteral("冒号多了：IPv6 地址要写在方括号里，如 [::1]:5432"), item);
                if (!validPort(port))
                    return refuse(QStringLiteral("端口应是 1 到 65535 的数字"), item);
            }
            if (host.isEmpty())
                return refuse(QStringLiteral("冒号前少了主机名"), item);
            if (!validHostName(host))
                return refuse(allDigits(host) ? QStringLiteral("这不是主机名")
                                              : QStringLiteral("主机名只能有英文字母、数字、“.”、“-”和“_”"),
                              item);
        }
        hosts << host;
        // Going through a number drops leading zeros, so "05432" and "5432" count as the same port
        // below.
        ports << (port.isEmpty() ? QStringLiteral("5432") : QString::number(port.toInt()));
    }
    out.hosts = hosts.join(QLatin1Char(','));
    out.count = static_cast<int>(hosts.size());
    // One shared port goes into port and leaves ports empty; otherwise ports has an entry for
    // every host, in the same order. The list has at least one item here, so first() is valid.
    if (ports.count(ports.first()) == ports.size())
        out.port = ports.first().toInt();
    else
        out.ports = ports.join(QLatin1Char(','));
    return out;
}

QString serverField(const QString& hosts, const QString& ports, int port)
{
    const QStringList names = hosts.split(QLatin1Char(','));
    const QStringList eachPort = ports.isEmpty() ? QStringList() : ports.split(QLatin1Char(','));
    constexpr int kDefaultPort = 5432;
    // The comma form is used only without a colon in the host, because the parser does not fold
    // "[::1],5433" into one server.
    if (names.size() == 1 && eachPort.isEmpty() && !hosts.contains(QLatin1Char(':')))
        return port == kDefaultPort ? hosts : QStringLiteral("%1,%2").arg(hosts).arg(port);
    QStringList items;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(names[i]) : names[i];
        // A host beyond the end of the port list takes the single port.
        const QString p = i < eachPort.size() ? eachPort[i] : QString::number(port);
        // The default port is left out because the parser puts it back: "db1,db2" with "5432,5433"
        // gives "db1,db2:5433".
        items << (p == QString::number(kDefaultPort) ? name : name + QLatin1Char(':') + p);
    }
    return items.join(QLatin1Char(','));
}

QString hostValueProblem(const QString& hosts, const QString& key)
{
    if (hosts.isEmpty())
        return {};
    if (const QString p = listProblem(hosts, true); !p.isEmpty())
        return keyProblem(key, hosts, p);
    // IPv6 addresses stand without brackets here, the form in which the parser stores them.
    for (const QString& h : hosts.split(QLatin1Char(',')))
        if (!validHostName(h) && !validIpv6(h))
            return keyProblem(key, hosts, QStringLiteral("中的“%1”不是主机名").arg(h));
    return {};
}

QString portValueProblem(const QString& ports, const QString& key)
{
    if (ports.isEmpty())
        return {};
    if (const QString p = listProblem(ports, true); !p.isEmpty())
        return keyProblem(key, ports, p);
    for (const QString& p : ports.split(QLatin1Char(',')))
        if (!validPort(p))
            return keyProblem(key, ports, QStringLiteral("中的“%1”不是 1 到 65535 的端口").arg(p));
    return {};
}

QString rootCertificateProblem(const QString& path, const QString& field)
{
    if (path.trimmed().isEmpty())
        return QStringLiteral("验证服务器证书要选择“%1”：服务器证书的根证书（CA 证书），由服务器的管理员提供。").arg(field);
    // The driver reads its options with ";" as their separator.
    if (path.contains(QLatin1Char(';')))
        return QStringLiteral("“%1”的路径不能含有分号：%2").arg(field, path);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("“%1”不存在：%2").arg(field, path);
    QFile f(path);
    constexpr qint64 kLargest = 4 * 1024 * 1024;
    if (!info.isFile() || !f.open(QIODevice::ReadOnly))
        return QStringLiteral("“%1”读不出来：%2").arg(field, path);
    // One byte more than the limit is requested, so a file over 4 MiB shows itself by its size
    // without being read whole.
    const QByteArray text = f.read(kLargest + 1);
    const QString notCertificate =
        QStringLiteral("“%1”不是证书：%2\n需要 PEM 格式的 CA 证书（以 -----BEGIN CERTIFICATE----- 开头的文本文件）。")
            .arg(field, path);
    if (text.size() > kLargest)
        return notCertificate;
    const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    const QByteArray end = "-----END CERTIFICATE-----";
    qsizetype at = text.indexOf(begin);
    if (at < 0)
        return notCertificate;
    // Every certificate block must decode, so one bad block refuses the file; text between blocks
    // is ignored.
    while (at >= 0) {
        const qsizetype bodyStart = at + begin.size();
        const qsizetype stop = text.indexOf(end, bodyStart);
        if (stop < 0)
            return notCertificate;
        QByteArray body = text.mid(bodyStart, stop - bodyStart);
        // Line breaks are removed first, because the strict decoding below stops at any character
        // outside base64.
        body = body.simplified().replace(' ', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || !looksLikeDerCertificate(*decoded))
            return notCertificate;
        at = text.indexOf(begin, stop + end.size());
    }
    return {};
}

QString quoted(const QString& value)
{
    QString out = value;
    // Backslashes are doubled first; the other way round, those added before quotes would be
    // doubled too. The value a'b\c becomes 'a\'b\\c'.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace zorvel::address
