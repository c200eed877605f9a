#pragma once

#include "link/IdList.h"
#include "link/LogAllowance.h"
#include "link/PushedRefuel.h"
#include "link/ReceiverMemo.h"

#include "platform/Clock.h"
#include "platform/Net.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankStock.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace comlink {

// The online receiver: on the PC that holds the receiver role, a TCP connection to each LAN module of the site
// list (up to nine) through which the modules push their refuellings the moment they end. Every message begins
// "*VR*" and ends with a line feed:
//   "*VR*R" refuelling frame: stored in the archive files and the tank stock, then answered "*VR*3" or "*VR*1";
//   "*VR*A" pass notice: shown in the status panel and answered "*VR*1";
//   "*VR*V:" temporary-ID request: answered from the ID list.
// The receive buffer of a link is split at its line ends and every message is handled on its own, so two
// messages that arrive together are both stored and answered. A frame garbled on the line (a wrong length, a
// character that is not hexadecimal) or one that could not be stored gets no answer: the module sends it again. A
// whole frame that the archive line cannot hold would come again unchanged for ever, holding back every later
// refuelling of its module: it is kept apart (kUnfitFramesFile), told, and answered. Answers wait 300 ms and "*VR*1"/"*VR*3" go one character every 100 ms, as the
// modules read them; the links send small writes at once for that reason. The pacing belongs to each link: its
// answers wait in its own queue, sent by its own timer, so the program never waits inside a message and the links
// go on side by side. A link that closes drops what it had still to send.
//
// No peer can make the program hold more than a little per link: a link reads at most what its buffer has room for,
// and its socket keeps at most kSocketReadLimit unread bytes, past which TCP holds the peer back. So while a message
// of the link is handled or the box about its full buffer waits, the peer waits too; and while kAnswerQueueLimit
// answers wait to go out on a link, it reads nothing more: a module waits for each answer before it sends again, so
// only a peer that does not is slowed to the pace of its answers.
class OnlineReceiver : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLinks = 9;
    static constexpr int kBufferLimit = 299;   // a message longer than this without its line end is dropped
    static constexpr int kSocketReadLimit = 4096;
    static constexpr size_t kAnswerQueueLimit = 8;
    static constexpr int kTickMs = 60'000;
    static constexpr const char* kLogFile = "sockLan.log";
    // The frames stored or kept apart last (hexadecimal, a line each), noted with each frame's records: a module
    // whose answer a kill or a power cut took away sends the frame again, and it is answered without being stored
    // or kept twice.
    static constexpr const char* kStoredFramesFile = "rifo_lan_ricevuti.txt";
    // The frames the archive line cannot hold, a line each as archive::UnfitRecords writes them.
    static constexpr const char* kUnfitFramesFile = "rifo_lan_scartati.txt";
    // The 50 frames a link kept for each of the nine links, each at most a full buffer in hexadecimal: some 270 KB.
    static constexpr qint64 kStoredFramesLargestFile = 1 << 20;

    struct Options {
        bool uidList = false;             // UIDlist "SI": card UIDs get their numbers from the UID list
        bool statusPanelShown = true;     // the main window's modem button is enabled
    };

    OnlineReceiver(const shell::Services& services, tanks::TankStock& stock, const tanks::PumpAssignment& pumps,
                   QObject* parent = nullptr);
    ~OnlineReceiver() override;

    // The addresses of the LAN modules: the numbers of the site list's "TCP:" rows, in the list's order.
    void setModuleAddresses(std::function<QStringList()> addresses) { m_addresses = std::move(addresses); }
    // The UID list's number for a card UID (0: none).
    void setUidNumber(std::function<int(std::uint32_t)> lookup) { m_uidNumber = std::move(lookup); }
    void setOptions(std::function<Options()> read) { m_readOptions = std::move(read); }

    ReceiverMemo& memo() { return m_memo; }
    // A line of the memo: the date and time, then `text`.
    void memoLine(const QString& text) { m_memo.add(dateTime() + text); }
    IdList& idList() { return m_idList; }

    // The links take the module addresses (the first nine); links past them are closed. Switches the reconnect
    // tick on.
    void loadLinks();
    // Closes every link (a controller TCP link needs the modules, or the role was given up).
    void closeLinks();
    // The window opens with the role on: links loaded, ID list read and listed, tick on and one tick at once. When
    // the frames stored last cannot be read it stops there, told: nothing is received until a start reads them.
    void start();
    // The reconnect tick off; links stay as they are.
    void stopTick();
    bool tickActive() const { return m_timer.isActive(); }

    // The reconnect tick: ID files imported; each link that is neither connected nor connecting is connected
    // again (a link still connecting ends the tick).
    void tick();

    int linkCount() const { return m_linkCount; }
    bool isLinkConnected(int link) const;
    int refuelFramesReceived() const { return m_framesReceived; }

    enum class Stored {
        Now,      // stored by this call
        Kept,     // kept apart by this call (the archive line cannot hold it): nothing stored, the frame is answered
        Already,  // among the frames stored or kept (read under the writer lock): nothing done, the frame is answered
        Failed,   // nothing stored and no answer: the module sends the frame again
    };
    // Stores one decoded frame (`frameText`: the text after "*VR*R"): archive files, then stock and giacenze.txt, and
    // the frame among those stored, in one change under the writer lock.
    Stored storeRefuel(PushedRefuel refuel, QByteArrayView frameText);
    // Keeps a whole frame that the archive line cannot hold (`why`) apart, in one change under the writer lock with the
    // frame noted among those stored, and tells it with the file's name in the memo and the event log.
    Stored keepUnfit(int link, QByteArrayView frameText, const QString& why);

signals:
    // Text for the main window's status panel 5.
    void statusPanel(const QString& text);

private:
    // Text for a module: `leadMs` after what went before it on the link, then its bytes, each followed by a pause
    // of `gapMs` (0: all at once, no pause).
    struct Outgoing {
        QByteArray bytes;
        int leadMs = 0;
        int gapMs = 0;
    };
    struct Link {
        platform::TcpSocket* socket = nullptr;
        platform::Timer* pacer = nullptr;
        QString host;
        quint16 port = 0;
        QByteArray buffer;
        bool busy = false;  // a pass of receive() runs (it may wait inside a message or a box)
        std::deque<Outgoing> outgoing;
        qsizetype sent = 0;  // bytes of the first outgoing text already sent
        LogAllowance unstored;  // frames not stored (unreadable, or sent again): how many reach the logs whole
    };

    void greet(int link);
    void linkError(int link);
    void receive(int link);
    void handleMessage(int link, const QByteArray& line);
    void handleNotice(int link, const QByteArray& message);
    void handleRefuel(int link, const QByteArray& message);
    void handleIdRequest(int link, const QByteArray& message);
    // False when the receiver went away during the wait.
    bool wait(int ms);
    void queueOut(int link, const QByteArray& bytes, int leadMs, int gapMs);
    void paceOut(int link);
    void dropOut(Link& l);
    void closeLink(Link& l);
    void logMessage(int link, const QByteArray& message) const;
    // A frame that is not stored: logged whole while the link's allowance lasts; false when it is only counted.
    bool logUnstored(int link, const QByteArray& message);
    // How many of a minute over were only counted (nothing when none).
    void tellUntold(int link, int untold) const;
    QString dateTime() const;
    Options options() const { return m_readOptions ? m_readOptions() : Options{}; }

    const shell::Services& m_services;
    tanks::TankStock& m_stock;
    const tanks::PumpAssignment& m_pumps;
    ReceiverMemo m_memo;
    IdList m_idList;
    std::function<QStringList()> m_addresses;
    std::function<int(std::uint32_t)> m_uidNumber;
    std::function<Options()> m_readOptions;
    std::array<Link, kMaxLinks> m_links;
    int m_linkCount = 0;
    platform::Timer m_timer;
    bool m_tickBusy = false;
    int m_framesReceived = 0;
    // One frame settled in one change: `refuel` stored, or else `unfitLine` appended to kUnfitFramesFile; either way
    // the frame noted among those stored.
    Stored settleFrame(QByteArrayView frameText, PushedRefuel* refuel, const QByteArray& unfitLine);
    // The frames stored last, as kStoredFramesFile holds them now: a frame sent again because its answer was lost is
    // answered, not stored twice, whichever receiver stored it. A missing file has none; one there that cannot be
    // read fails.
    platform::Result<std::deque<QByteArray>> readStoredFrames() const;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace comlink
