/*
 * Builds the addresses of the cloud box commands, sends them and sorts the replies by their
 * leading code. Both signed senders pass their reply through afterReply, which may empty the
 * stored key before the caller sees the reply; openInBrowser has no reply to check. The account
 * source is asked again at each command, so a changed key or address counts from the next one.
 * Callers classify the reply with their own success code and can hand the result to tellFailure.
 */
#include "online/CloudCommand.h"

#include "online/OnlineUrl.h"
#include "shell/Notices.h"

#include <algorithm>

namespace online {
namespace {

QString encoded(const QString& value) { return QString::fromLatin1(queryValue(value)); }

// Items of a "," list: a "," inside an item would end it, so that one is encoded too.
QString encodedList(const QStringList& values) {
    QStringList out;
    // The comma is replaced after the encoding, so the "%" of "%2C" is not encoded again: "a,b"
    // and "c" give "a%2Cb,c".
    for (const QString& v : values) out.append(encoded(v).replace(QLatin1Char(','), QStringLiteral("%2C")));
    return out.join(QLatin1Char(','));
}

}  // namespace

CloudCommand::CloudCommand(const shell::Services& services, const messages::MessageTable& messages,
                           OnlineClient& client, AccountSource account, std::function<void()> forgetKey)
    : m_services(services),
      m_messages(messages),
      m_client(client),
      m_account(std::move(account)),
      m_forgetKey(std::move(forgetKey)) {}

QString CloudCommand::accountUrl(const CloudAccount& account, const QString& code, const QStringList& params) {
    QString url = account.hostZubox + QStringLiteral("cli?ac=") + encoded(account.autKey) + QLatin1Char(',') +
                  encoded(account.caption) + QStringLiteral("&cmd=") + code;
    // With no parameters "&p=" is left out altogether, whereas commandUrl writes "&ac=" even for
    // an empty list.
    if (!params.isEmpty()) url += QStringLiteral("&p=") + encodedList(params);
    return url;
}

QString CloudCommand::commandUrl(const QString& hostZubox, const QString& code, const QStringList& arguments,
                                 const Extra& extra) {
    QString url = hostZubox + QStringLiteral("cli?cmd=") + code + QStringLiteral("&ac=") + encodedList(arguments);
    // Only the values are encoded here; keys, like the command code, go in as given and must
    // already be fit for an address.
    for (const auto& [key, value] : extra) url += QLatin1Char('&') + key + QLatin1Char('=') + encoded(value);
    return url;
}

QString CloudCommand::send(const QString& code, const QStringList& params) {
    return afterReply(m_client.httpGetSigned(accountUrl(m_account(), code, params)));
}

QString CloudCommand::sendCommand(const QString& code, const QStringList& arguments, const Extra& extra) {
    // Only the base address comes from the account: a command that needs the key must have it
    // among its arguments, as the download does.
    return afterReply(m_client.httpGetSigned(commandUrl(m_account().hostZubox, code, arguments, extra)));
}

bool CloudCommand::openInBrowser(const QString& code, const QStringList& arguments) {
    QString url = commandUrl(m_account().hostZubox, code, arguments);
    if (!url.contains(QLatin1String("://"))) url.prepend(QStringLiteral("http://"));
    // The account's key, and a user and password in the box's address, reach the browser through a private page.
    return m_services.urls.open(url);
}

QString CloudCommand::afterReply(const QString& reply) {
    // A refused activation and an expired authorisation both end the key, whoever sent the command.
    const CloudReply kind = classify(reply, QString());
    // No success code is needed here, since only the two codes that end the key matter. The test
    // of m_forgetKey allows an empty function, which would throw if called.
    if ((kind == CloudReply::Expired || kind == CloudReply::Refused) && m_forgetKey) m_forgetKey();
    return reply;
}

CloudReply CloudCommand::classify(const QString& reply, const QString& successCode) {
    if (reply.isEmpty()) return CloudReply::NoConnection;
    // The command's own code is tested before the fixed ones, so a command whose success code is
    // "10001" reads as Success, not Activated. An empty code is passed over because every string
    // starts with it.
    if (!successCode.isEmpty() && reply.startsWith(successCode)) return CloudReply::Success;
    if (reply.startsWith(QLatin1String("10106"))) return CloudReply::Expired;
    if (reply.startsWith(QLatin1String("10100"))) return CloudReply::Refused;
    if (reply.startsWith(QLatin1String("10001"))) return CloudReply::Activated;
    return CloudReply::Error;
}

void CloudCommand::tellFailure(CloudReply kind, const QString& reply) const {
    switch (kind) {
    case CloudReply::NoConnection: shell::showOrLog(m_services, m_client.withFailureReason(m_messages.text(467))); break;
    case CloudReply::Expired: shell::showOrLog(m_services, m_messages.text(468)); break;
    case CloudReply::Refused:
    case CloudReply::Error:
        // The reply is shown as received, so a failed transfer's "0" appears after the colon.
        shell::showOrLog(m_services, m_client.withFailureReason(m_messages.text(470) + QLatin1Char(':') + reply));
        break;
    case CloudReply::Activated:
    case CloudReply::Success: break;
    }
}

}  // namespace online
