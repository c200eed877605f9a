#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

namespace platform {

// A seal that only the account running the program can make: HMAC-SHA-256 with a secret of the account's own, kept
// in its own data folder ("winvirfree/" in $XDG_DATA_HOME, else in ~/.local/share), a folder of this account that no
// other account can write, as "sigillo.chiave": 32 random bytes, mode 0600, made by the first run that needs it and
// kept across restarts (a file the program wrote before a power cut is still proven after it). A file's owner, mode
// or bytes prove nothing of its writer, since the account's own run may have written another account's bytes; a
// seal over those bytes with a secret no other account can read does.
class AccountSeal {
public:
    // The running account's seal, read or made once per process.
    static const AccountSeal& own();

    // Whether the secret could be had; when not, nothing is sealed and no seal holds, and `why` says what failed.
    bool usable() const { return m_key.size() == kKeyBytes; }
    const QString& why() const { return m_why; }

    // The seal of `bytes`, 64 hexadecimal characters; empty when not usable.
    QByteArray seal(QByteArrayView bytes) const;
    // Whether `seal` is the seal of `bytes` (compared in a time that does not tell how much of it matched).
    bool holds(QByteArrayView bytes, QByteArrayView seal) const;

    static constexpr qsizetype kKeyBytes = 32;
    static constexpr qsizetype kSealChars = 64;
    static constexpr const char* kKeyFile = "sigillo.chiave";

    // The folder of the secret for this account: "<data folder>/winvirfree".
    static QString folderPath();

private:
    AccountSeal() = default;
    QByteArray m_key;
    QString m_why;
};

}  // namespace platform
