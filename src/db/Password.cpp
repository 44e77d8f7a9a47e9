/*
 * Hashes and checks passwords with libsodium and holds the length rule for the administrator. The
 * stored value's prefix decides in verify whether the typed text is checked against a hash or
 * compared directly.
 */
#include "Password.h"

#include <sodium.h>

#include <stdexcept>

namespace zorvel::password {

bool isAdministrator(const QString& userName, const QString& medOffice)
{
    return medOffice == QStringLiteral("信息科") && userName == QLatin1String("Admin");
}

bool tooShortForAdministrator(const QString& plain)
{
    // Counts UTF-16 units after trimming, so " abc12 " has 5 and is too short.
    return plain.trimmed().size() < kAdministratorMinimum;
}

QString administratorTooShortMessage()
{
    return QStringLiteral("管理员密码至少需要 %1 个字符，请重新录入！").arg(kAdministratorMinimum);
}

namespace {
void initLibrary()
{
    // The static runs sodium_init once, even with several threads. It returns 1 when already
    // initialised, so only a negative result is a failure.
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium cannot be initialised");
}
} // namespace

QString hash(const QString& plain)
{
    initLibrary();
    // Trimmed and encoded exactly as in verify; a change on one side alone would make stored
    // hashes stop matching.
    const QByteArray pw = plain.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    // The text is plain ASCII, ends with a zero and carries its own salt and cost settings, so
    // nothing else has to be stored.
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.trimmed().startsWith(QLatin1String("$argon2id$"));
}

Verdict verify(const QString& stored, const QString& typed)
{
    const QString s = stored.trimmed();
    const QString t = typed.trimmed();
    if (!isHash(s))
        return s == t ? Verdict::MatchClearText : Verdict::Mismatch;
    initLibrary();
    const QByteArray h = s.toLatin1();
    const QByteArray pw = t.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), static_cast<unsigned long long>(pw.size())) == 0
        ? Verdict::Match
        : Verdict::Mismatch;
}

} // namespace zorvel::password
