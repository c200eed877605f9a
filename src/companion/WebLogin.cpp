/*
 * Builds a login address whose token changes with the day of the month and opens it in the
 * browser. webServer first asks the service about the installation's e-mail address and, when the
 * reply shows none, lets the user register one; openLogin goes straight to the browser. Both end
 * in loginUrl, which takes the base from the session and the number from dayToken. Requests go
 * through the session, so the host chosen there serves them all.
 */
#include "companion/WebLogin.h"

#include "online/OnlineUrl.h"
#include "shell/Notices.h"

#include <QtCore/QRegularExpression>
#include <QtCore/qnumeric.h>

#include <optional>

namespace companion {

namespace {
constexpr int kLanguagePair = 1;
constexpr int kAskRegistration = 72;
constexpr int kRegistrationCaption = 73;
constexpr int kAskAddress = 74;
constexpr int kBadAddress = 75;
constexpr int kRegistered = 83;
constexpr int kBrowserOpened = 84;
constexpr int kNoConnection = 67;
constexpr int kDomainMax = 99;

QString query(const QString& value) { return QString::fromLatin1(online::queryValue(value)); }

// The product, or nothing when it would pass what the value holds.
std::optional<qint64> token(qint64 code, int dayOfMonth, qint64 multiplier) {
    // qMulOverflow returns true when the result does not fit, and each of the two steps is tested.
    // A code of 1000000000000000000 on day 15 already fails at the first, as 64 bits end near 9.2
    // times that code.
    qint64 byDay = 0, product = 0;
    if (qMulOverflow(code, qint64(dayOfMonth), &byDay) || qMulOverflow(byDay, multiplier, &product)) return std::nullopt;
    return product;
}
}  // namespace

// With a multiplier of 10, code 123 on day 15 gives 123 x 15 x 10 = 18450. Blanks around the code
// are ignored.
qint64 WebLogin::dayToken(const QString& code, int dayOfMonth, const BuiltInCodes& codes) {
    // A code whose token would pass what the value holds is no number either: the fallback code's token stands for
    // it, and for settings that still pass it, the built-in values' token.
    bool ok = false;
    const qint64 number = code.trimmed().toLongLong(&ok);
    if (ok)
        if (const auto t = token(number, dayOfMonth, codes.tokenMultiplier)) return *t;
    if (const auto t = token(codes.tokenFallbackCode, dayOfMonth, codes.tokenMultiplier)) return *t;
    const BuiltInCodes builtIn;
    return token(builtIn.tokenFallbackCode, dayOfMonth, builtIn.tokenMultiplier).value_or(0);
}

QString WebLogin::loginUrl(const QString& shownCode) const {
    const qint64 token = dayToken(shownCode, m_services.clock.now().date().day(), m_codes);
    return m_session.base() + QStringLiteral("loginUtente.asp?token=") + QString::number(token) +
           QStringLiteral("&modo=TOKEN&") + m_messages.text(kLanguagePair);
}

bool WebLogin::isEmailAddress(const QString& text) {
    static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    return address.match(text).hasMatch();
}

void WebLogin::webServer(const QString& machineCode, const QString& shownCode, int timeoutMs) {
    const shell::EventLog& log = m_services.log;
    const QString base = m_session.base();
    const QString rema =
        m_session.httpGetSigned(base + QStringLiteral("cli.asp?cmd=REMA&cm=") + query(machineCode), timeoutMs);
    // A failed request gives an empty reply, which lacks "0,": the registration is then skipped
    // and the login page opened directly.
    if (rema.contains(QLatin1String("0,")) && !rema.contains(QLatin1Char('@'))) {
        auto& d = m_services.dialogs;
        if (d.messageBox(m_messages.text(kAskRegistration), m_messages.text(kRegistrationCaption),
                         platform::Dialogs::YesNo, platform::Dialogs::Question) != platform::Dialogs::Yes)
            return;
        // A cancelled question becomes an empty text, which fails the address test below and ends
        // the call without a browser.
        const QString address =
            d.inputQuery(QStringLiteral("E-mail"), m_messages.text(kAskAddress), QString()).value_or(QString());
        if (!isEmailAddress(address)) {
            log.logEvent(shell::EventLog::Errors, m_messages.text(kBadAddress));
            d.showMessage(m_messages.text(kBadAddress));
            return;
        }
        // The test above guarantees one "@" with text on both sides, so the index is valid. The
        // name and the server name travel as separate parameters, the latter cut at 99 characters.
        const qsizetype at = address.indexOf(QLatin1Char('@'));
        const QString wema = m_session.httpGetSigned(
            base + QStringLiteral("cli.asp?cmd=WEMA&cm=") + query(machineCode) + QStringLiteral("&dest=") +
                query(address.left(at)) + QStringLiteral("&dom=") + query(address.mid(at + 1, kDomainMax)),
            timeoutMs);
        // A failed registration is only logged; the login page is opened either way.
        if (wema.isEmpty()) log.logEvent(shell::EventLog::Errors, m_session.withFailureReason(m_messages.text(kNoConnection)));
        else log.logEvent(shell::EventLog::DataChanges, m_messages.text(kRegistered));
    }
    const QString url = loginUrl(shownCode);
    // The log gets the message alone, so the address with its token is not written there.
    log.logEvent(shell::EventLog::General, m_messages.text(kBrowserOpened));
    shell::tellFileFailure(m_services, m_services.urls.openPrivately(QStringLiteral("http://") + url));
    m_services.dialogs.showMessage(m_messages.text(kBrowserOpened));
}

void WebLogin::openLogin(const QString& shownCode) {
    shell::tellFileFailure(m_services, m_services.urls.openPrivately(QStringLiteral("http://") + loginUrl(shownCode)));
}

}  // namespace companion
