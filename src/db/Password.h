#pragma once
// Operator passwords: stored as salted Argon2id hashes, compared as trimmed,
// case-sensitive text. A clear-text password left by an older database still
// matches, so that login can replace it with a hash.

#include <QString>

namespace zorvel::password {

enum class Verdict {
    Mismatch,
    Match,              // matched a stored hash
    MatchClearText,     // matched a clear-text password: store hash(typed) now
};

// Hash of the trimmed password, in the library's self-describing text form.
// Throws std::runtime_error when the hashing library cannot work.
QString hash(const QString& plain);
// True for a stored value made by hash().
bool isHash(const QString& stored);
Verdict verify(const QString& stored, const QString& typed);

// The administrator ("Admin" of "信息科") guards every other account: a
// password of theirs has at least this many characters, trimmed.
constexpr int kAdministratorMinimum = 6;
bool isAdministrator(const QString& userName, const QString& medOffice);
bool tooShortForAdministrator(const QString& plain);
QString administratorTooShortMessage(); // "管理员密码至少需要 6 个字符，请重新录入！"

} // namespace zorvel::password
