#pragma once

#include "online/OnlineClient.h"
#include "shell/Services.h"

#include <QtCore/QString>

namespace online {

// What the main window tells the online service, and the service tells it, outside the downloads: the
// close-time log line and message check, the service notice, and the help mail.
class ServiceContact {
public:
    ServiceContact(const shell::Services& services, OnlineClient& client) : m_services(services), m_client(client) {}

    // The customer code as the service takes it: "0000" unless it is a whole number other than 0.
    static QString serviceCode(const QString& machineCode);

    // The close-time log line ("START", as the service has always been told) and the message check at the online
    // service host; a "URL:" reply opens its page, another text is shown (at most 1,000 characters). Nothing
    // of it may keep the program from closing: every error is swallowed. Only http and https pages (or an
    // address without a scheme) are opened: the reply comes over plain HTTP.
    void closeTimeCheck(const QString& machineCode, const QString& versionTitle);

    // The maker's service notice (manutenzione.txt), shown when it carries "*SERVMES*".
    void showServiceNotice();

    // The mailto link of the help mail: recipient name and address, subject, and a body of the window caption
    // and the operating system's version.
    static QString helpMailUrl(const QString& name, const QString& address, const QString& subject,
                               const QString& body);

private:
    const shell::Services& m_services;
    OnlineClient& m_client;
};

}  // namespace online
