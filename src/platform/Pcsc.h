#pragma once

#include "platform/Result.h"
#include "platform/SharedLibrary.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>

namespace platform {

// The system's smart-card service (PC/SC: the pcscd daemon and its reader drivers), reached through its client
// library, which is loaded while the program runs: a machine without it still starts and simply has no service.
// One connection to one card at a time. Every call returns at once except a transmit, which lasts as long as the
// reader takes to answer.
class Pcsc {
public:
    // What the service tells of a reader's slot.
    enum class CardState {
        Unknown,    // the reader is gone or its state cannot be told
        Empty,      // no card
        Present,    // a card, free for use
        Mute,       // a card that does not answer
        Exclusive,  // a card that another program holds for itself
    };

    Pcsc() = default;
    ~Pcsc();
    Pcsc(const Pcsc&) = delete;
    Pcsc& operator=(const Pcsc&) = delete;

    // Loads the library (once) and opens a session with the service; false, with errorText, when either fails.
    bool open();
    bool isOpen() const { return m_context != 0; }
    // The readers the service lists, in its order (none is not a failure).
    Result<QStringList> readers();
    Result<CardState> cardState(const QString& reader);

    // Connects to the card in `reader` (shared with other programs, either protocol).
    Status connect(const QString& reader);
    bool isConnected() const { return m_card != 0; }
    const QString& connectedReader() const { return m_reader; }
    // One command to the connected card and its whole answer, status word included. A failed exchange leaves
    // the card reset and disconnected.
    Result<QByteArray> transmit(const QByteArray& command);
    // Leaves the card; with `reset` the card is reset, so nothing it was opened for stays open.
    void disconnect(bool reset);

    const QString& errorText() const { return m_error; }

private:
    struct Api;
    Status failed(long code, const QString& what);
    // After the service went away the session is useless: the next open starts a new one.
    void dropSessionOn(long code);

    SharedLibrary m_library;
    Api* m_api = nullptr;
    std::intptr_t m_context = 0;
    std::intptr_t m_card = 0;
    unsigned long m_protocol = 0;
    QString m_reader;
    QString m_error;
};

}  // namespace platform
