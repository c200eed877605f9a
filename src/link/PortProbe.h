#pragma once

#include "link/SerialLink.h"

#include "messages/MessageTable.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/SerialPort.h"
#include "platform/System.h"
#include "shell/Services.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <memory>

namespace comlink {

// The ports the link searches try, in order: the items of the main window's hidden port list.
QStringList searchPortNames();
// The speed passes of the searches, as the serial component's codes: all ports at 2400 baud, then at 19200.
inline constexpr int kSearchSpeed2400 = 10;
inline constexpr int kSearchSpeed19200 = 17;

// A link file that a search could not store: logged, and shown with message 137 and the file's name. The
// device found stays in the link values for this run.
void reportLinkFileFailure(shell::Services& services, const messages::MessageTable& messages,
                           const platform::Error& error);

// One serial port after another, as the link searches try them: each is opened through a carrier of the
// search's kind (a cable to a controller, or a modem), written to, and read as bytes come while the event loop
// runs. The carrier listens to the shared serial port only while this object lives: a search that found its
// device leaves the port open for the caller, and nothing of the search keeps reading from it.
class PortProbe : public QObject {
    Q_OBJECT
public:
    enum class Device { Controller, Modem };
    PortProbe(Device device, platform::SerialPort& port, const platform::Clock& clock,
              const platform::EndRequest& end, QObject* parent = nullptr);
    ~PortProbe() override;

    // Opens `portName` at the speed of the serial component's code (17: 19200 baud, else 2400) and settles the
    // line as the link does; whatever the port held before is closed first.
    platform::Status open(const QString& portName, int baudOrdinal);
    void close();
    bool send(QByteArrayView bytes);

    // Lets `ms` of program time pass; false when the search was stopped meanwhile.
    bool pause(int ms);
    // Waits at most `ms` for bytes; true when some are waiting. A failed line or a stop ends the wait at once.
    bool waitForData(int ms);
    // Every byte received and not taken yet; never waits.
    QByteArray takeReceived();

    // The line failed since the port was opened (the device went away, an I/O error).
    bool lineFailed() const { return m_lineFailed; }
    // A reply character that does not come within this time ends a reply.
    int readTimeoutMs() const { return m_link->readTimeoutMs(); }

    // Ends the search at its next wait (the window closes); the program's end request does the same.
    void stop();
    bool stopped() const { return m_stopped || m_end.requested(); }

private:
    void onData(const QByteArray& bytes);
    // Runs the event loop for `ms` of program time, or until bytes come (with wakeOnData) or a stop.
    void run(int ms, bool wakeOnData);
    void wake();

    const platform::Clock& m_clock;
    const platform::EndRequest& m_end;
    std::unique_ptr<SerialLink> m_link;
    QByteArray m_inbox;
    bool m_lineFailed = false;
    bool m_stopped = false;
    platform::WaitLoop* m_waiting = nullptr;
    bool m_wakeOnData = false;
};

}  // namespace comlink
