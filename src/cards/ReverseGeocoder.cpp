/*
 * Turns a "latitude,longitude" text into a quoted address with one HTTP request that the caller
 * waits for. The last position and its outcome are the only state: a repeated position is answered
 * from them before anything else is looked at.
 */
#include "cards/ReverseGeocoder.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>

namespace cards {

ReverseGeocoder::ReverseGeocoder(const shell::Services& services, platform::HttpProxySource proxy)
    : m_services(services), m_http(services.clock, std::move(proxy)) {
    m_http.setUserAgent(kUserAgent);
}

std::optional<QString> ReverseGeocoder::addressOf(const QString& host, const QString& position) {
    if (m_lastPosition == position) return m_lastAddress;
    std::optional<QString> address;
    const QStringList parts = position.split(QLatin1Char(','));
    if (parts.size() == 2 && !host.trimmed().isEmpty()) {
        const QString base = host.contains(QLatin1String("://")) ? host.trimmed() : QStringLiteral("https://") + host.trimmed();
        QUrl url(base + QStringLiteral("/reverse"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
        query.addQueryItem(QStringLiteral("lat"), parts[0]);
        query.addQueryItem(QStringLiteral("lon"), parts[1]);
        url.setQuery(query);
        const QByteArray target = url.toEncoded();
        const platform::HttpReply reply = m_http.getAndWait(target, kTimeoutMs);
        if (!reply.ok())
            m_services.log.logEvent(shell::EventLog::Errors, platform::failedRequestLine(target, reply.error));
        else {
            // A body that is not JSON, or has no such field, falls through Qt's empty defaults to
            // an empty name, so it needs no error branch.
            const QString name = QJsonDocument::fromJson(reply.body).object().value(QLatin1String("display_name")).toString();
            if (!name.isEmpty()) address = QLatin1Char('"') + name + QLatin1Char('"');
        }
    }
    // Failures are kept too: the same position is not asked again until a different one has been,
    // even if the host changes.
    m_lastPosition = position;
    m_lastAddress = address;
    return address;
}

}  // namespace cards
