#pragma once

#include "messages/MessageTable.h"
#include "online/OnlineClient.h"
#include "shell/Services.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace online {

// What every cloud box command carries: the service's base address (ending in "/servlet/"), the account's
// authorisation key and the main window's caption.
struct CloudAccount {
    QString hostZubox;
    QString autKey;
    QString caption;
};

// How a cloud box reply reads, by its first five characters.
enum class CloudReply {
    NoConnection,  // empty reply
    Expired,       // "10106": the authorisation has expired
    Refused,       // "10100": the activation was refused
    Activated,     // "10001": code and key follow
    Success,       // the command's own success code
    Error,         // anything else, "0" (a failed transfer) included
};

// The numbered commands of the cloud box service, in its two shapes:
//   account shape   <HostZubox>cli?ac=<AutKey>,<caption>&cmd=<code>[&p=<p1>,<p2>...]
//   command shape   <HostZubox>cli?cmd=<code>&ac=<a1>,<a2>...[&<key>=<value>...]
// Commands whose reply the program reads go signed through the online client; the registration, recovery and
// portal pages are opened unsigned in the browser. Every value is percent-encoded; the commas between the
// values of "ac" and "p" stay as they are.
class CloudCommand {
public:
    using AccountSource = std::function<CloudAccount()>;
    using Extra = QList<QPair<QString, QString>>;

    // `forgetKey` empties the stored authorisation key; it runs when a reply says the key is no longer good.
    CloudCommand(const shell::Services& services, const messages::MessageTable& messages, OnlineClient& client,
                 AccountSource account, std::function<void()> forgetKey);

    static QString accountUrl(const CloudAccount& account, const QString& code, const QStringList& params = {});
    static QString commandUrl(const QString& hostZubox, const QString& code, const QStringList& arguments,
                              const Extra& extra = {});

    // A signed command of the account shape; the reply as the client gives it.
    QString send(const QString& code, const QStringList& params = {});
    // A signed command of the command shape.
    QString sendCommand(const QString& code, const QStringList& arguments, const Extra& extra = {});
    // A page of the command shape opened in the browser, unsigned.
    bool openInBrowser(const QString& code, const QStringList& arguments);

    static CloudReply classify(const QString& reply, const QString& successCode);
    // The box a sender shows for a reply that is not its success, as the service's replies ask: 467 for no
    // connection, 468 for an expired key, 470 + ":" + the reply otherwise (the reason of a failed request on a
    // line of its own); nothing for a success or an activation reply.
    void tellFailure(CloudReply kind, const QString& reply) const;
    // The client the commands go through, for an unsigned page with the same proxy choice.
    OnlineClient& client() const { return m_client; }

private:
    QString afterReply(const QString& reply);

    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    OnlineClient& m_client;
    AccountSource m_account;
    std::function<void()> m_forgetKey;
};

}  // namespace online
