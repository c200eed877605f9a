#include "FakeCloudBox.h"

#include <QtCore/QUrl>

namespace peers {
namespace {

// The values of a list-valued query key: split at the commas that stand in the request as they are, each
// part then decoded, so a comma the client escaped inside a value stays in that value.
QStringList rawList(const QByteArray& target, const QByteArray& key) {
    const int q = target.indexOf('?');
    if (q < 0) return {};
    for (const QByteArray& pair : target.mid(q + 1).split('&')) {
        if (!pair.startsWith(key + '=')) continue;
        QStringList out;
        for (const QByteArray& part : pair.mid(key.size() + 1).split(','))
            out.append(QUrl::fromPercentEncoding(QByteArray(part).replace('+', ' ')));
        return out;
    }
    return {};
}

}  // namespace

FakeCloudBox::FakeCloudBox(FakeOnlineService& service, QString path) : m_service(service), m_path(std::move(path)) {
    m_replies.insert(QStringLiteral("12006"), "12006\n");
    m_service.setPage(m_path, [this](const FakeOnlineService::Call& c) { return answer(c); });
}

QString FakeCloudBox::hostZubox() const {
    const int slash = m_path.lastIndexOf(QLatin1Char('/'));
    return m_service.baseUrl() + m_path.left(slash + 1);
}

void FakeCloudBox::serveHostDiscovery(const QByteArray& reply) {
    m_service.setPage(QStringLiteral("/hostzubox.asp"), reply);
}

QList<FakeCloudBox::Command> FakeCloudBox::commandsOf(const QString& code) const {
    QList<Command> out;
    for (const Command& c : m_commands)
        if (c.code == code) out.append(c);
    return out;
}

QByteArray FakeCloudBox::answer(const FakeOnlineService::Call& call) {
    Command c;
    c.signedOk = call.sessionValid && call.checkValid;
    c.code = call.query(QStringLiteral("cmd"));
    const QStringList ac = rawList(call.target, "ac");
    // The shape is told by which key comes first in the query.
    const int q = call.target.indexOf('?');
    c.accountShape = q >= 0 && call.target.mid(q + 1).startsWith("ac=");
    if (c.accountShape) {
        c.autKey = ac.value(0);
        c.caption = ac.mid(1).join(QLatin1Char(','));
        c.params = rawList(call.target, "p");
    } else {
        c.arguments = ac;
        c.id = call.query(QStringLiteral("id"));
    }
    m_commands.append(c);
    // What happens elsewhere while the command waits for its answer.
    if (onCommand) onCommand(c);

    if (c.accountShape && c.autKey != m_authKey) return "10106";
    QByteArray body = "ERR unknown command";
    if (auto q2 = m_queued.find(c.code); q2 != m_queued.end() && !q2->isEmpty()) body = q2->takeFirst();
    else if (auto r = m_replies.constFind(c.code); r != m_replies.constEnd()) body = *r;
    if (const auto ending = m_endings.constFind(c.code); ending != m_endings.constEnd())
        return m_service.answerEnding(body, ending->first, ending->second);
    return body;
}

}  // namespace peers
