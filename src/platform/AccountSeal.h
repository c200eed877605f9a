#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QString>

namespace platform {

// A seal that only the account running the program can make: HMAC-SHA-256 with a secret of the account's own for one
// working folder, kept in that folder as "wvfsigillo-<account number>.chiave": 32 random bytes, a regular file of the
// account, mode 0600 (never readable by another account), made by the first run that needs it and kept across
// restarts. Kept with the folder, it is the same secret for every station where the account uses the folder (each
// station's home folder would give each its own), and a secret of another folder proves nothing here. A file's
// owner, mode or bytes prove nothing of its writer, since the account's own run may have written another account's
// bytes; a seal over those bytes with a secret no other account can read does. Any member of the group may remove
// the secret (that costs the proof: `usable` false, `why` the file and reason) or, before the account's first run,
// put a file of its own at the secret's name, which in a folder with the sticky bit the account cannot remove: then
// the secret is kept at a name the account makes itself, "wvfsigillo-<account number>-<random>.chiave", found again
// by every station as a secret file the account owns (`notice` says so).
class AccountSeal {
public:
    // The running account's seal for the working folder open as `folder`, read or made once per process and folder.
    static const AccountSeal& forFolder(int folder);

    // Whether the secret could be had; when not, nothing is sealed and no seal holds, and `why` says what failed.
    bool usable() const { return m_key.size() == kKeyBytes; }
    const QString& why() const { return m_why; }
    // Non-empty when the secret is kept at a name of its own because another account's file stands at its name:
    // that file, why it is not the secret, and where the secret is.
    const QString& notice() const { return m_notice; }

    // The seal of `bytes`, 64 hexadecimal characters; empty when not usable.
    QByteArray seal(QByteArrayView bytes) const;
    // Whether `seal` is the seal of `bytes` (compared in a time that does not tell how much of it matched).
    bool holds(QByteArrayView bytes, QByteArrayView seal) const;

    static constexpr qsizetype kKeyBytes = 32;
    static constexpr qsizetype kSealChars = 64;
    // The secret's file name in the working folder, for this account.
    static QString keyFileName();

private:
    AccountSeal() = default;
    QByteArray m_key;
    QList<QByteArray> m_others;  // the account's other secrets kept elsewhere: what they sealed still holds
    QString m_why;
    QString m_notice;
};

}  // namespace platform
