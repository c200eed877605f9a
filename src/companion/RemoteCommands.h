#pragma once

#include "companion/CompanionSession.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

namespace companion {

// Queues a controller command on the online service (InviaComandoModem): the service keeps it for the
// controller named by the customer code and pump, and answers whether it took it.
class RemoteCommands {
public:
    struct Outcome {
        int result = 0;      // 1 when the service took the command
        QString memo;        // what the output area shows afterwards
    };

    RemoteCommands(const shell::Services& services, const messages::MessageTable& messages, CompanionSession& session)
        : m_services(services), m_messages(messages), m_session(session) {}

    // `target`: the four digits of the code and the two of the pump. In the unattended "COMANDO" mode a failure
    // leaves the empty marker cmderr.txt for the caller instead of a box, and is logged. In any unattended run
    // (`unattended`) a failure is logged in place of its box: nobody is there to close it. The acceptance is a
    // short answer, and no more of one is taken.
    Outcome send(const QString& target, const QString& command, int timeoutMs, bool comandoMode,
                 bool unattended = false);

    // The pump field's text as two digits ("", anything not a number and a number outside 0-99 count as pump 1).
    static QString twoDigitPump(const QString& text);
    // The card field read as a whole number and written without leading zeros; nothing when it is none.
    static std::optional<QString> cardNumber(const QString& text);

private:
    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    CompanionSession& m_session;
};

// The first argument's mode, first seven characters upper-cased: "AGGDATA", "COMANDO" or empty.
QString commandMode(const QString& argument);
// The second argument of the "COMANDO" mode as the command to queue: "/" and the argument when it holds "AD",
// "Ad", "AR" or "Ar" and has at most six characters; nothing otherwise.
std::optional<QString> comandoCommand(const QString& secondArgument);

}  // namespace companion
