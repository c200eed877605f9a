#pragma once

#include "FakeOnlineService.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace peers {

// The cloud box service's command page "cli?" on a FakeOnlineService, from the service's protocol. Calls come
// signed (the online service's session and check value are checked by the fake underneath) in two shapes:
//
//   account shape   /servlet/cli?ac=<key>,<caption>&cmd=<5 digits>[&p=<v1>,<v2>,...]
//   command shape   /servlet/cli?cmd=<5 digits>&ac=<a1>,<a2>,...[&id=<n>]
//
// A command of the account shape whose key is not the account's (setAuthKey) gets "10106". The stock change
// 12006 is answered "12006\n" unless a test scripts otherwise; other codes answer what the test set, or
// "ERR unknown command".
//
//   peers::FakeOnlineService service;  ... listen, seeds, account ...
//   peers::FakeCloudBox box(service);
//   box.setAuthKey("KEY1");
//   box.setReply("13000", "13000\n12,0,0,...\n");
//   settings.hostZubox = box.hostZubox();
class FakeCloudBox {
public:
    struct Command {
        bool accountShape = false;
        QString code;
        QString autKey;       // account shape: the key before the first ","
        QString caption;      // account shape: the text after it
        QStringList params;   // account shape: "p" split at ","
        QStringList arguments;  // command shape: "ac" split at ","
        QString id;           // command shape: "id"
        bool signedOk = false;  // the call carried a valid check value of an open session
    };

    explicit FakeCloudBox(FakeOnlineService& service, QString path = QStringLiteral("/servlet/cli"));

    // "http://127.0.0.1:NNNN/servlet/": the base address the program prefixes to "cli?".
    QString hostZubox() const;
    void setAuthKey(const QString& key) { m_authKey = key; }
    // The maker's host discovery "/hostzubox.asp" (signed, at the root of the host the fake serves): answers
    // `reply`, normally the base address hostZubox().
    void serveHostDiscovery(const QByteArray& reply);
    // Every later command of `code` gets `body`.
    void setReply(const QString& code, const QByteArray& body) { m_replies.insert(code, body); }
    // The next command of `code` gets `body`, before any reply set with setReply.
    void queueReply(const QString& code, const QByteArray& body) { m_queued[code].append(body); }
    // Every later reply of `code` ends so: see FakeOnlineService::answerEnding.
    void setReplyEnding(const QString& code, FakeOnlineService::Ending ending, qsizetype keep) {
        m_endings.insert(code, {ending, keep});
    }

    const QList<Command>& commands() const { return m_commands; }
    // Called with each command before it is answered (another run's work while this one waits).
    std::function<void(const Command&)> onCommand;
    QList<Command> commandsOf(const QString& code) const;

private:
    QByteArray answer(const FakeOnlineService::Call& call);

    FakeOnlineService& m_service;
    QString m_path;
    QString m_authKey;
    QHash<QString, QByteArray> m_replies;
    QHash<QString, QList<QByteArray>> m_queued;
    QHash<QString, QPair<FakeOnlineService::Ending, qsizetype>> m_endings;
    QList<Command> m_commands;
};

}  // namespace peers
