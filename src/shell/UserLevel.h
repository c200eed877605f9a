#pragma once

#include "platform/Result.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace shell {

// User levels: a logon name listed in us.lmt (whole line, letter case aside, blanks counting) works at "USER",
// every other one at "ADMIN". The level is decided once at start; the two switches rewrite us.lmt and end the
// program, so the new level applies from the next start.
class UserLevel {
public:
    static constexpr const char* kRestrictedUsersFile = "us.lmt";
    static constexpr const char* kUser = "USER";
    static constexpr const char* kAdmin = "ADMIN";

    // `restrictedUsers`: the list loaded from us.lmt at start; changed only once the file has been written.
    // `messageText(n)`: the text of message n of the message table.
    UserLevel(const Services& services, QStringList& restrictedUsers, std::function<QString(int)> messageText);

    static bool isListed(const QStringList& restrictedUsers, const QString& logonName);
    // "USER" when the logon name is listed, else "ADMIN".
    static QString decide(const QStringList& restrictedUsers, const QString& logonName);

    enum class Outcome { NoAnswer, WrongCode, WriteFailed, Switched };

    // "Set USER": asks for the service access code followed by the customer code (masked input); with the right
    // answer the current logon name is added to us.lmt, the change is logged and shown, and the program is asked
    // to end. `accessCode` is the fixed part of the answer, from the settings; it never goes to the log or a box.
    Outcome setUser(const QString& accessCode, const QString& machineCode);
    // "Set ADMIN": the same, removing every line that names the logon name (letter case aside).
    Outcome setAdmin(const QString& accessCode, const QString& machineCode);

private:
    enum class Direction { ToUser, ToAdmin };
    Outcome change(Direction direction, const QString& accessCode, const QString& machineCode);

    Services m_services;
    QStringList& m_list;
    std::function<QString(int)> m_text;
};

}  // namespace shell
