#pragma once

#include "messages/MessageTable.h"
#include "online/OnlineClient.h"
#include "shell/Services.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace online {

// The SIM expiry report: every modem that the online service lists for this installation, with its pump, modem
// version, last communication and SIM; for the service's own SIMs also the expiry date and the data left, marked
// when the SIM expires within twelve months or has less than 100 MB left; the totals at the end.
class SimReport {
public:
    static inline const QString kListFile = QStringLiteral("voltmp.csv");
    static inline const QString kMark = QStringLiteral("     <----------------------");
    static constexpr int kRowLength = 168;  // a list row with its line end

    struct Result {
        QStringList lines;
        bool needsRenewal = false;  // an own SIM expires soon or runs low
    };

    SimReport(const shell::Services& services, OnlineClient& client, const messages::MessageTable& messages)
        : m_services(services), m_client(client), m_messages(messages) {}

    Result run(const QString& machineCode, const QString& decimalSeparator);

    // Whole-month rule: the SIM expires soon when its year has come, or when it is next year's and its month has
    // come round in this year.
    static bool expiresSoon(const QDate& today, int expiryYear, int expiryMonth);
    // The operator's name of a network code, or the code itself.
    static QString operatorName(const QString& networkCode);

private:
    QString msg(int n) const { return m_messages.text(n); }

    const shell::Services& m_services;
    OnlineClient& m_client;
    const messages::MessageTable& m_messages;
};

}  // namespace online
