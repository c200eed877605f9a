#pragma once

#include "messages/MessageTable.h"
#include "online/OnlineClient.h"
#include "online/OnlineHosts.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace companion {

// The companion's session with the online service: the service notice, the host that holds the installation
// (host discovery, lasthost.txt, the code probe over the four service hosts), the login and the signed GET of
// every service request. Requests go through the program's one online client with the companion's rules: ""
// for any failure, only ".asp" pages signed, "SPM" closes the session and answers "", the caller's time-out,
// and no clicks or keys handled while a request waits.
class CompanionSession {
public:
    static constexpr const char* kVersion = "02.03.13";
    static constexpr int kHostCount = 4;

    // What the session reads of the window and tells it.
    struct Window {
        std::function<QString()> machineCode;  // CodMacEdit
        std::function<QString()> shownCode;    // MaskEditCodVireo: the login's code
        std::function<int()> timeOutMs;        // the TimeOut setting
        std::function<void(int index, const QString& base)> hostChosen;  // ComboBoxHost's entry and URLEdit
        std::function<void(bool)> setActionButtonsEnabled;
        // True in a run nobody watches: what would be a box goes to the event log instead.
        std::function<bool()> unattended;
    };

    CompanionSession(const shell::Services& services, const messages::MessageTable& messages,
                     online::OnlineClient& client, online::OnlineHosts hosts, Window window);

    // The four service hosts in list order: the service, the two controller models, the Tesk line.
    QStringList hostList() const;
    // ConnectOnlineService: notice, discovery, host choice, code probe, login. True when a key was obtained.
    bool connectOnlineService();
    // The signed GET: "" when no session can be opened, the URL has no ".asp", the request failed or the
    // service closed the session.
    QString httpGetSigned(const QString& url, int timeoutMs,
                          qint64 maxBytes = online::OnlineClient::kPageAnswerLimit);
    // A box's or log line's text about the last request with the reason it brought nothing, when it did not.
    QString withFailureReason(const QString& text) const { return m_client.withFailureReason(text); }

    // The service base: a host followed by "/vol/" (URLEdit).
    const QString& base() const { return m_base; }
    void setBase(const QString& base) { m_base = base; }
    // A host chosen by hand (ComboBoxHostChange): the base follows, the session key stays.
    void chooseHost(const QString& entry) { m_base = entry + QStringLiteral("/vol/"); }
    void clearSessionKey() { m_client.clearSessionKey(); }
    bool hasSession() const { return !m_client.sessionKey().isEmpty(); }

private:
    // A box at the window; in an unattended run the event log.
    void tell(const QString& text) const;
    void choose(int index);
    bool probeFinds(int timeoutMs);

    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    online::OnlineClient& m_client;
    online::OnlineHosts m_hosts;
    Window m_window;
    QString m_base;
};

}  // namespace companion
