/*
 * Carries the database connection and menu settings between an INI file and the members, and
 * translates the password between plain text and its stored form. Reading fills the members from
 * the file, and writing sets them on top of the file's current content. The passWord member holds
 * the stored form throughout: password() and setPassword() convert it by way of code page bytes
 * and Base64, while read and write pass it on unchanged.
 */
#include "ZorvelIni.h"

#include "Base64.h"
#include "IniFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <utility>

namespace zorvel {

namespace {
const QString kType = QStringLiteral("DataBaseType");
const QString kLogin = QStringLiteral("DataBaseLogIn");
const QString kMenu = QStringLiteral("ExternalMenu");
const QString kYz = QStringLiteral("UseYz");
const QString kNoPassword = QStringLiteral("Rcuo");
// The password's bytes are those of the Chinese Windows code page.
constexpr const char* kCodePage = "GB18030";
} // namespace

// The members are reset first, so nothing of an earlier read survives, even when the file turns
// out to be unreadable. A missing file still runs through the assignments and is reported only at
// the end.
ZorvelIni::ReadResult ZorvelIni::read(const QString& path)
{
    *this = ZorvelIni{};
    IniFile ini;
    const IniFile::LoadResult r = ini.load(path);
    if (r == IniFile::LoadResult::Unreadable)
        return ReadResult::Unreadable;
    dataType = ini.value(kType, QStringLiteral("DataType"));
    userAlias = ini.value(kLogin, QStringLiteral("UserAlias"));
    dataBase = ini.value(kLogin, QStringLiteral("DataBase"));
    userName = ini.value(kLogin, QStringLiteral("UserName"));
    passWord = ini.value(kLogin, QStringLiteral("PassWord"));
    serverName = ini.value(kLogin, QStringLiteral("ServerName"));
    // These three are trimmed here, whereas passWord is kept as read and trimmed in password().
    encryption = ini.value(kLogin, QStringLiteral("Encryption")).trimmed();
    rootCertificate = ini.value(kLogin, QStringLiteral("RootCertificate")).trimmed();
    reportServer = ini.value(kLogin, QStringLiteral("ReportServer")).trimmed();
    useExternalMenu = ini.value(kMenu, QStringLiteral("UseExternalMenu"));
    hsz = ini.value(kYz, QStringLiteral("hsz"));
    yz = ini.value(kYz, QStringLiteral("Yz"));
    return r == IniFile::LoadResult::Missing ? ReadResult::Missing : ReadResult::Ok;
}

// Gives up only on an unreadable file; a missing one is created. An optional key is left out while
// its value is empty and the file lacks it. Once the file has the key, an empty value is written
// too, so that a setting can be cleared.
bool ZorvelIni::write(const QString& path) const
{
    IniFile ini;
    if (ini.load(path) == IniFile::LoadResult::Unreadable)
        return false;
    ini.setValue(kType, QStringLiteral("DataType"), dataType);
    ini.setValue(kLogin, QStringLiteral("UserAlias"), userAlias);
    ini.setValue(kLogin, QStringLiteral("DataBase"), dataBase);
    ini.setValue(kLogin, QStringLiteral("UserName"), userName);
    ini.setValue(kLogin, QStringLiteral("PassWord"), passWord);
    ini.setValue(kLogin, QStringLiteral("ServerName"), serverName);
    // The newer keys appear once they are given a value.
    for (const auto& [key, value] : {std::pair{QStringLiteral("Encryption"), encryption},
                                     std::pair{QStringLiteral("RootCertificate"), rootCertificate},
                                     std::pair{QStringLiteral("ReportServer"), reportServer}})
        if (!value.isEmpty() || ini.contains(kLogin, key))
            ini.setValue(kLogin, key, value);
    ini.setValue(kMenu, QStringLiteral("UseExternalMenu"), useExternalMenu);
    ini.setValue(kYz, QStringLiteral("hsz"), hsz);
    ini.setValue(kYz, QStringLiteral("Yz"), yz);
    return ini.save(path, true);
}

QString ZorvelIni::password() const
{
    const QString stored = passWord.trimmed();
    // The marker has to be compared before decoding: its four letters all belong to the Base64
    // alphabet, so it would otherwise decode to bytes and pass for a password.
    if (stored.isEmpty() || stored == kNoPassword)
        return {};
    const QByteArray bytes = base64::decode(stored);
    QStringDecoder dec(kCodePage);
    // Qt may have no converter for this code page. The UTF-8 fallback mirrors the one in
    // setPassword(); if the two differed, characters outside ASCII would not read back.
    if (!dec.isValid())
        return QString::fromUtf8(bytes);
    return dec.decode(bytes);
}

void ZorvelIni::setPassword(const QString& plain)
{
    // The marker is stored in place of an empty text, and password() turns it back into one.
    if (plain.isEmpty()) {
        passWord = kNoPassword;
        return;
    }
    QStringEncoder enc(kCodePage);
    const QByteArray bytes = enc.isValid() ? QByteArray(enc.encode(plain)) : plain.toUtf8();
    // One line: an INI value cannot hold the encoder's CR LF breaks, and a
    // reader that skips non-alphabet characters decodes it the same.
    passWord = base64::encodeLine(bytes);
}

} // namespace zorvel
