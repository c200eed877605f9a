/*
 * Talks to smart cards through the PC/SC client library, loaded at run time and called through a
 * table of function pointers. Listing readers, asking for a card's state and connecting each go
 * through open first, which loads the library once and establishes a context if none stands. A
 * connection leaves its card handle and protocol for transmit to use, until disconnect clears the
 * handle. Errors of the calls made in that context pass through failed, which drops the session
 * when the service is gone, so that the next call opens a new one.
 */
#include "platform/Pcsc.h"

#include <winscard.h>

#include <QtCore/QVarLengthArray>

namespace platform {

namespace {

// The client library under its run-time name (the development link name may be missing).
constexpr const char* kLibraryFile = "libpcsclite.so.1";
constexpr DWORD kMaxAnswer = 258;  // 256 data bytes and the status word

}  // namespace

// The types come from the declarations in winscard.h through decltype, which uses no function and
// so needs nothing from the library at link time.
struct Pcsc::Api {
    decltype(&SCardEstablishContext) establishContext = nullptr;
    decltype(&SCardReleaseContext) releaseContext = nullptr;
    decltype(&SCardListReaders) listReaders = nullptr;
    decltype(&SCardGetStatusChange) getStatusChange = nullptr;
    decltype(&SCardConnect) connect = nullptr;
    decltype(&SCardDisconnect) disconnect = nullptr;
    decltype(&SCardTransmit) transmit = nullptr;
    decltype(&pcsc_stringify_error) stringifyError = nullptr;
    const SCARD_IO_REQUEST* t0 = nullptr;
    const SCARD_IO_REQUEST* t1 = nullptr;
};

// The order matters: the card is let go while its context still stands, and the table goes last
// because both calls are made through it.
Pcsc::~Pcsc() {
    disconnect(true);
    if (m_context && m_api) m_api->releaseContext(static_cast<SCARDCONTEXT>(m_context));
    delete m_api;
}

bool Pcsc::open() {
    if (m_context) return true;
    // The table outlives a lost session: after dropSessionOn only the context is zero, so opening
    // again skips the load.
    if (!m_api) {
        if (!m_library.load(QString::fromLatin1(kLibraryFile))) {
            m_error = m_library.errorText();
            return false;
        }
        // Filled apart and stored in m_api only when complete, so a set m_api means that each
        // pointer in it can be called.
        auto* api = new Api;
        auto bind = [this](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.symbol(name));
            return fn != nullptr;
        };
        const bool all = bind(api->establishContext, "SCardEstablishContext") &&
                         bind(api->releaseContext, "SCardReleaseContext") &&
                         bind(api->listReaders, "SCardListReaders") &&
                         bind(api->getStatusChange, "SCardGetStatusChange") && bind(api->connect, "SCardConnect") &&
                         bind(api->disconnect, "SCardDisconnect") && bind(api->transmit, "SCardTransmit") &&
                         bind(api->stringifyError, "pcsc_stringify_error");
        // These two are variables of the library, not functions. The header's SCARD_PCI_T0 and
        // SCARD_PCI_T1 refer to them directly and would need the library at link time.
        api->t0 = static_cast<const SCARD_IO_REQUEST*>(m_library.symbol("g_rgSCardT0Pci"));
        api->t1 = static_cast<const SCARD_IO_REQUEST*>(m_library.symbol("g_rgSCardT1Pci"));
        if (!all || !api->t0 || !api->t1) {
            delete api;
            m_error = QStringLiteral("in %1 manca una funzione PC/SC").arg(QString::fromLatin1(kLibraryFile));
            return false;
        }
        m_api = api;
    }
    SCARDCONTEXT context = 0;
    const LONG rv = m_api->establishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (rv != SCARD_S_SUCCESS) {
        m_error = QString::fromLocal8Bit(m_api->stringifyError(rv));
        return false;
    }
    m_context = static_cast<std::intptr_t>(context);
    m_error.clear();
    return true;
}

// Needs a loaded table, since the text for the code comes from the library. A card in use
// elsewhere becomes Busy and a missing or removed one LinkDropped; the rest, a lost service
// included, becomes Refused.
Status Pcsc::failed(long code, const QString& what) {
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(m_api->stringifyError(code));
    const Fault fault = code == SCARD_E_SHARING_VIOLATION ? Fault::Busy
                        : (code == SCARD_W_REMOVED_CARD || code == SCARD_E_NO_SMARTCARD) ? Fault::LinkDropped
                                                                                            : Fault::Refused;
    dropSessionOn(code);
    return failure(fault, m_error);
}

void Pcsc::dropSessionOn(long code) {
    // Only these codes end the session. After another one, such as a removed card, the context
    // stays in use.
    if (code != SCARD_E_NO_SERVICE && code != SCARD_E_SERVICE_STOPPED && code != SCARD_E_INVALID_HANDLE) return;
    // The card handle went with the session: forget both without calling into the dead service.
    m_card = 0;
    m_reader.clear();
    if (m_context) m_api->releaseContext(static_cast<SCARDCONTEXT>(m_context));
    // Zero makes the next open establish a new context instead of returning early.
    m_context = 0;
}

Result<QStringList> Pcsc::readers() {
    if (!open()) return failure(Fault::NotConfigured, m_error);
    DWORD size = 0;
    // Called without a buffer, it only tells the size needed; the second call fills the names. The
    // last reader may be unplugged in between, so both calls treat having no readers as an empty
    // list, not an error.
    LONG rv = m_api->listReaders(static_cast<SCARDCONTEXT>(m_context), nullptr, nullptr, &size);
    if (rv == SCARD_E_NO_READERS_AVAILABLE) return QStringList();
    if (rv != SCARD_S_SUCCESS) return failed(rv, QStringLiteral("elenco dei lettori")).error();
    QByteArray names(static_cast<qsizetype>(size), '\0');
    rv = m_api->listReaders(static_cast<SCARDCONTEXT>(m_context), nullptr, names.data(), &size);
    if (rv == SCARD_E_NO_READERS_AVAILABLE) return QStringList();
    if (rv != SCARD_S_SUCCESS) return failed(rv, QStringLiteral("elenco dei lettori")).error();
    // A list of names, each ended by a zero byte, the list by one more.
    QStringList list;
    // Cut to the length the second call reported. Two names arrive as A, zero, B, zero, zero and
    // split into A, B and two empty pieces, which are skipped.
    for (const QByteArray& name : names.left(static_cast<qsizetype>(size)).split('\0'))
        if (!name.isEmpty()) list.append(QString::fromUtf8(name));
    return list;
}

Result<Pcsc::CardState> Pcsc::cardState(const QString& reader) {
    if (!open()) return failure(Fault::NotConfigured, m_error);
    // Kept in a variable because szReader only points at these bytes, which must last through the
    // call.
    const QByteArray name = reader.toUtf8();
    SCARD_READERSTATE state{};
    state.szReader = name.constData();
    // Claiming to know no state, with a timeout of 0, gets the present state at once instead of
    // waiting for a change.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const LONG rv = m_api->getStatusChange(static_cast<SCARDCONTEXT>(m_context), 0, &state, 1);
    if (rv != SCARD_S_SUCCESS && rv != SCARD_E_TIMEOUT) return failed(rv, QStringLiteral("stato del lettore")).error();
    const DWORD s = state.dwEventState;
    if (s & (SCARD_STATE_UNKNOWN | SCARD_STATE_UNAVAILABLE | SCARD_STATE_IGNORE)) return CardState::Unknown;
    if (s & SCARD_STATE_EMPTY) return CardState::Empty;
    if (!(s & SCARD_STATE_PRESENT)) return CardState::Unknown;
    // A mute or exclusively held card carries the present bit too, so these tests must come before
    // the plain Present answer.
    if (s & SCARD_STATE_MUTE) return CardState::Mute;
    if (s & SCARD_STATE_EXCLUSIVE) return CardState::Exclusive;
    return CardState::Present;
}

Status Pcsc::connect(const QString& reader) {
    // Lets go of an earlier card without a reset, so at most one handle is held. It stays released
    // even if the new connection fails.
    disconnect(false);
    if (!open()) return failure(Fault::NotConfigured, m_error);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    // Shared mode leaves the card open to other programs. Both protocols are offered and the
    // service reports the one chosen, which transmit needs to pick the matching header.
    const LONG rv = m_api->connect(static_cast<SCARDCONTEXT>(m_context), reader.toUtf8().constData(),
                                   SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (rv != SCARD_S_SUCCESS) return failed(rv, QStringLiteral("collegamento a ") + reader);
    m_card = static_cast<std::intptr_t>(card);
    m_protocol = protocol;
    m_reader = reader;
    return success();
}

Result<QByteArray> Pcsc::transmit(const QByteArray& command) {
    if (!m_card) return failure(Fault::LinkDropped, QStringLiteral("nessuna carta collegata"));
    QVarLengthArray<BYTE, kMaxAnswer> answer(kMaxAnswer);
    // Goes in as the room in the buffer and comes back as the number of bytes received, status
    // word included.
    DWORD length = kMaxAnswer;
    const LONG rv = m_api->transmit(static_cast<SCARDHANDLE>(m_card), m_protocol == SCARD_PROTOCOL_T1 ? m_api->t1 : m_api->t0,
                                    reinterpret_cast<const BYTE*>(command.constData()),
                                    static_cast<DWORD>(command.size()), nullptr, answer.data(), &length);
    if (rv != SCARD_S_SUCCESS) {
        // Runs before the disconnect and may already have cleared m_card with a lost session, in
        // which case the disconnect below returns at once.
        const Status why = failed(rv, QStringLiteral("trasmissione"));
        // Reset on the way out: a card opened by its PIN must not stay open to other programs because an
        // exchange broke off (for a card already gone the reset does nothing).
        disconnect(true);
        return why.error();
    }
    return QByteArray(reinterpret_cast<const char*>(answer.constData()), static_cast<qsizetype>(length));
}

// A reset makes the card forget a verified PIN; without it the card keeps its state. The handle is
// cleared whatever the library answers, so a second call does nothing.
void Pcsc::disconnect(bool reset) {
    if (!m_card) return;
    if (m_api) m_api->disconnect(static_cast<SCARDHANDLE>(m_card), reset ? SCARD_RESET_CARD : SCARD_LEAVE_CARD);
    m_card = 0;
    m_reader.clear();
}

}  // namespace platform
