#pragma once

#include "companion/BuiltInCodes.h"
#include "companion/CompanionSession.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

namespace companion {

// The service's web pages for the installation: the e-mail address on record (offered for registration when
// none is), then the login page opened in the browser with the token of the day.
class WebLogin {
public:
    WebLogin(const shell::Services& services, const messages::MessageTable& messages, CompanionSession& session,
             const BuiltInCodes& codes)
        : m_services(services), m_messages(messages), m_session(session), m_codes(codes) {}

    // The customer code (the fallback when the text is no number) x the day of the month x the multiplier.
    static qint64 dayToken(const QString& code, int dayOfMonth, const BuiltInCodes& codes);
    // The login page: base, "loginUtente.asp?token=", the token, "&modo=TOKEN&" and the language pair.
    QString loginUrl(const QString& shownCode) const;

    // "Web Server" and the logos: the REMA question, the registration when no address is on record, the browser.
    void webServer(const QString& machineCode, const QString& shownCode, int timeoutMs);
    // The Tesk logo: the browser at once, nothing asked, logged or shown.
    void openLogin(const QString& shownCode);

    // An ordinary address: a name, "@", a server name with a dot.
    static bool isEmailAddress(const QString& text);

private:
    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    CompanionSession& m_session;
    const BuiltInCodes& m_codes;
};

}  // namespace companion
