/*
 * Handles the side contacts with the online service: a log entry and message check at closing, a
 * maintenance notice, and the mail link for help. Requests go out through m_client, and what comes
 * back reaches the user through the dialogs, the address opener or the event log.
 */
#include "online/ServiceContact.h"

#include "online/OnlineUrl.h"
#include "platform/Codec.h"
#include "platform/Http.h"

#include <QtCore/QRegularExpression>

namespace online {

namespace {

using shell::EventLog;

constexpr int kShownLimit = 1000;
constexpr int kNoticeTimeoutMs = 1000;
const QString kServiceNoticeMark = QStringLiteral("*SERVMES*");

}  // namespace

// Zero and text that is not a number give "0000". Any other code is returned as written, so "0042"
// keeps its leading zeros.
QString ServiceContact::serviceCode(const QString& machineCode) {
    bool ok = false;
    const int v = machineCode.toInt(&ok);
    return ok && v != 0 ? machineCode : QStringLiteral("0000");
}

void ServiceContact::closeTimeCheck(const QString& machineCode, const QString& versionTitle) {
    // One block covers both requests, so an exception in the first also skips the message check.
    try {
        const auto& log = m_services.log;
        const QString host = m_client.hosts().onlineService;
        const QString code = QString::fromLatin1(queryValue(machineCode));
        m_client.httpGetSigned(host + QStringLiteral("/vol/log.asp?p=") + code + QStringLiteral("00_WVF,START,") +
                               QString::fromLatin1(queryValue(versionTitle)));
        const QString reply = m_client.httpGetSigned(host + QStringLiteral("/vol/checkMsg.asp?p=") + code);
        if (reply.startsWith(QLatin1String("URL:"))) {
            // The length limit applies to the service's text only; the machine code is appended
            // afterwards and is never cut off.
            QString page = reply.mid(4, kShownLimit).trimmed() + QStringLiteral("&codmac=") + machineCode;
            // A scheme is letters before a ":" that does not start a port ("host:8080/...").
            static const QRegularExpression schemeRule(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(?!\\d+(/|$))"));
            const auto m = schemeRule.match(page);
            const QString scheme = m.hasMatch() ? m.captured(1).toLower() : QString();
            if (!scheme.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
                log.logEvent(EventLog::Errors, QStringLiteral("checkMsg: indirizzo non aperto: ") + platform::shownAddress(page));
                return;
            }
            if (scheme.isEmpty()) page.prepend(QStringLiteral("http://"));
            m_services.urls.open(page);
        } else if (reply == QLatin1String("0")) {
            // "0" goes to the log only, an empty reply or "NOP" does nothing, and any other text
            // is shown to the user.
            log.logEvent(EventLog::Errors, QStringLiteral("checkMsg: controllo dei messaggi non riuscito"));
        } else if (!reply.isEmpty() && reply != QLatin1String("NOP")) {
            m_services.dialogs.showMessage(reply.left(kShownLimit));
        }
    } catch (...) {
        // Closing goes on whatever happened here.
    }
}

void ServiceContact::showServiceNotice() {
    // Through the proxy of the settings, as every other request.
    const QString text = m_client.plainGet(m_client.hosts().makerWeb + QStringLiteral("/manutenzione.txt"), kNoticeTimeoutMs);
    // Text without the mark, such as an ordinary web page or an empty reply, is dropped silently.
    if (text.contains(kServiceNoticeMark)) m_services.dialogs.showMessage(text);
}

QString ServiceContact::helpMailUrl(const QString& name, const QString& address, const QString& subject,
                                    const QString& body) {
    // A mail link's fields are not query texts of the service: everything but letters and digits is encoded.
    const auto field = [](const QString& v) { return QString::fromLatin1(percentEncoded(platform::cp1252::encode(v))); };
    // The name and bracketed address are joined before encoding, so the separators are escaped
    // too: "Help <a@b>" becomes "Help%20%3Ca%40b%3E".
    return QStringLiteral("mailto:") + field(name + QStringLiteral(" <") + address + QLatin1Char('>')) +
           QStringLiteral("?subject=") + field(subject) + QStringLiteral("&body=") + field(body);
}

}  // namespace online
