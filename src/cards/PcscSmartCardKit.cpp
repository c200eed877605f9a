/*
 * Carries out the smart-card kit's text commands by sending byte commands to a card through the
 * PC/SC service. command() parses the text, connects and passes the work to readMemory(),
 * verifyPin() or writeMemory(). The connection, and the command set chosen when it was made, are
 * shared between commands: a write must follow the PIN check on the same connection, which
 * MemVerifyPin leaves open and MemWrite resets. Refused PINs are remembered as long as the object
 * lives.
 */
#include "cards/PcscSmartCardKit.h"

#include <bit>

namespace cards {

namespace {

using platform::Fault;
using platform::Pcsc;

constexpr int kSearchRounds = 12;     // about three seconds for a reader to be plugged in
constexpr int kSearchRoundMs = 250;
constexpr std::uint8_t kClass = 0xFF;  // the reader's own commands, not the card's
constexpr std::uint8_t kAcsCardTypeSle4428 = 0x05;
constexpr int kIdentityBytes = 32;      // the maker's bytes, which no write changes
constexpr int kErrorCounterAt = 1021;  // one bit for each PIN attempt left

QStringList status(const char* line) { return {QString::fromLatin1(line)}; }

platform::Error kitError(const QString& what, Fault fault = Fault::Refused) { return platform::failure(fault, what); }

// The five leading bytes of a command: class, instruction, address high and low, length. Reading
// 128 bytes from address 300 gives FF B0 01 2C 80. The length has one byte, so pieces must stay
// below 256.
QByteArray header(std::uint8_t ins, int at, int length) {
    QByteArray apdu;
    apdu.append(char(kClass)).append(char(ins)).append(char(at >> 8)).append(char(at & 0xFF));
    apdu.append(char(length & 0xFF));
    return apdu;
}

QString statusWord(const QByteArray& answer) {
    return QString::fromLatin1(answer.right(2).toHex(' ').toUpper());
}

// "b7e4" -> B7 E4; anything but four hexadecimal digits is no PIN.
std::optional<QByteArray> pinBytes(const QString& pin) {
    if (pin.size() != 4) return std::nullopt;
    // QByteArray::fromHex skips invalid characters instead of failing, so they must be caught
    // here. A character outside Latin-1 becomes 0, which is no digit either.
    for (QChar c : pin)
        if (!std::isxdigit(static_cast<unsigned char>(c.toLatin1()))) return std::nullopt;
    return QByteArray::fromHex(pin.toLatin1());
}

}  // namespace

MemoryCardCommandSet memoryCardCommandSet(const QString& readerName, const QString& forced) {
    // A word other than the two known ones is passed over, and the reader's name decides.
    const QString set = forced.trimmed().toUpper();
    if (set == QLatin1String("ACS")) return MemoryCardCommandSet::Acs;
    if (set == QLatin1String("PCSC")) return MemoryCardCommandSet::Storage;
    // The ACS readers are listed under their maker's name: "ACS ACR38U 00 00", "ACS ACR39U ICC Reader 00 00".
    return readerName.startsWith(QLatin1String("ACS ")) ? MemoryCardCommandSet::Acs : MemoryCardCommandSet::Storage;
}

bool PcscSmartCardKit::activate() { return m_pcsc.open(); }

QStringList PcscSmartCardKit::deviceInfo() {
    const auto readers = m_pcsc.readers();
    return readers.ok() && !readers.value().isEmpty() ? status("Status=valid") : status("Status=error");
}

std::optional<PcscSmartCardKit::Slot> PcscSmartCardKit::chooseSlot() {
    const auto readers = m_pcsc.readers();
    if (!readers.ok() || readers.value().isEmpty()) return std::nullopt;
    std::optional<Slot> first;
    for (const QString& reader : readers.value()) {
        const auto state = m_pcsc.cardState(reader);
        // A failed state query counts as Unknown, so one faulty reader does not end the search for
        // a card in the others.
        Slot slot{reader, state.ok() ? state.value() : Pcsc::CardState::Unknown};
        // A mute or exclusively held card also counts as found, so cardInfo() can report it rather
        // than an empty reader.
        if (slot.state != Pcsc::CardState::Empty && slot.state != Pcsc::CardState::Unknown) return slot;
        if (!first) first = slot;
    }
    return first;
}

QStringList PcscSmartCardKit::cardInfo() {
    if (!m_pcsc.open()) return status("Status=error");
    const auto slot = chooseSlot();
    if (!slot) return status("Status=error");
    // The card is now in another reader. Without dropping the old connection, connectToCard()
    // would return early and keep talking to the former one.
    if (m_pcsc.isConnected() && m_pcsc.connectedReader() != slot->reader) m_pcsc.disconnect(true);
    switch (slot->state) {
    case Pcsc::CardState::Present:
        return status(m_pcsc.isConnected() ? "Status=active" : "Status=valid");
    case Pcsc::CardState::Empty:
        // With the card gone the connection must go too, or a card put in later would be taken as
        // already connected.
        m_pcsc.disconnect(false);
        return status("Status=wait");
    case Pcsc::CardState::Mute:
        return status("Status=invalid");
    case Pcsc::CardState::Exclusive:
        // The service does not say which program holds the card.
        return {QStringLiteral("Status=locked"), QString()};
    case Pcsc::CardState::Unknown:
        break;
    }
    return status("Status=error");
}

platform::Status PcscSmartCardKit::connectToCard() {
    // An open connection is reused along with its m_set; this is how MemWrite reaches the card
    // that MemVerifyPin opened.
    if (m_pcsc.isConnected()) return platform::success();
    const auto slot = chooseSlot();
    if (!slot) return kitError(QStringLiteral("nessun lettore"), Fault::NotConfigured);
    if (slot->state == Pcsc::CardState::Empty || slot->state == Pcsc::CardState::Unknown)
        return kitError(QStringLiteral("nessuna carta in ") + slot->reader, Fault::LinkDropped);
    const auto connected = m_pcsc.connect(slot->reader);
    if (!connected.ok()) return connected;
    // The setting is asked for at each new connection. It must be settled before the exchange
    // below and before presentPin() and writeMemory(), which choose their bytes by m_set.
    m_set = memoryCardCommandSet(slot->reader, m_env.commandSet ? m_env.commandSet() : QString());
    if (m_set == MemoryCardCommandSet::Acs) {
        // These readers learn the card's kind from the program before anything else.
        QByteArray select = header(0xA4, 0, 1);
        select.append(char(kAcsCardTypeSle4428));
        const auto chosen = exchange(select, "scelta del tipo di carta");
        if (!chosen.ok()) return chosen.error();
    }
    return platform::success();
}

platform::Result<QByteArray> PcscSmartCardKit::exchange(const QByteArray& apdu, const char* what) {
    const auto answer = m_pcsc.transmit(apdu);
    if (!answer.ok()) return answer;
    const QByteArray& a = answer.value();
    if (a.size() < 2) return kitError(QString::fromLatin1(what) + QStringLiteral(": risposta troppo corta"), Fault::BadReply);
    // The last two bytes are the status: 12 34 90 00 yields the data 12 34. The cast is needed
    // because char may be signed, and 0x90 would then compare as a negative number.
    if (quint8(a[a.size() - 2]) != 0x90 || a[a.size() - 1] != 0)
        return kitError(QString::fromLatin1(what) + QStringLiteral(": stato ") + statusWord(a));
    return a.left(a.size() - 2);
}

platform::Result<QByteArray> PcscSmartCardKit::readMemory(int at, int count) {
    QByteArray data;
    while (data.size() < count) {
        // 1022 bytes are read as seven pieces of 128 and one of 126.
        const int piece = std::min<int>(kReadPiece, count - static_cast<int>(data.size()));
        const int from = at + static_cast<int>(data.size());
        const auto got = exchange(header(0xB0, from, piece), "lettura");
        if (!got.ok()) return got;
        // An empty answer with a good status would otherwise repeat the same request for ever, and
        // one too long would carry the data past count.
        if (got.value().size() != piece)
            return kitError(QStringLiteral("lettura da %1: %2 byte invece di %3").arg(from).arg(got.value().size()).arg(piece),
                            Fault::BadReply);
        data += got.value();
    }
    return data;
}

platform::Status PcscSmartCardKit::verifyPin(const QString& pin) {
    const auto code = pinBytes(pin);
    // A malformed setting is not presented: every refused PIN costs the card one of its few attempts.
    if (!code) return kitError(QStringLiteral("il PIN non e' di quattro cifre esadecimali"), Fault::NotConfigured);
    // The identity is the key under which an earlier refusal is found, so it is read before any
    // PIN goes to the card.
    const auto identity = readMemory(0, kIdentityBytes);
    if (!identity.ok()) return identity.error();
    const auto refused = m_refusedPins.constFind(identity.value());
    if (refused != m_refusedPins.constEnd() && *refused == *code) {
        // The count is read anew from the card, without presenting the PIN, so it costs no attempt
        // and shows the present state.
        const auto left = attemptsLeft();
        if (!left.ok()) return left.error();
        refusedPinAttemptsLeft = left.value();
        return kitError(QStringLiteral("questa carta ha gia' rifiutato il PIN: non viene presentato di nuovo"));
    }
    const auto presented = presentPin(*code);
    // command() has cleared this value and presentPin() sets it on a refusal alone, so a broken
    // link neither records a PIN nor forgets one. One PIN is kept for each card, the latest
    // refused.
    if (refusedPinAttemptsLeft) m_refusedPins.insert(identity.value(), *code);
    else if (presented.ok()) m_refusedPins.remove(identity.value());
    return presented;
}

platform::Status PcscSmartCardKit::presentPin(const QByteArray& code) {
    QByteArray apdu = header(0x20, 0, 2);
    apdu += code;
    // Sent without exchange(), which would turn a refusal into a general failure and lose the
    // attempts held in the status bytes.
    const auto answer = m_pcsc.transmit(apdu);
    if (!answer.ok()) return answer.error();
    const QByteArray& a = answer.value();
    if (a.size() < 2) return kitError(QStringLiteral("verifica: risposta troppo corta"), Fault::BadReply);
    const auto sw1 = quint8(a[a.size() - 2]);
    const auto sw2 = quint8(a[a.size() - 1]);
    const auto refused = [this](int left) {
        refusedPinAttemptsLeft = left;
        return kitError(QStringLiteral("PIN rifiutato"));
    };
    if (m_set == MemoryCardCommandSet::Acs) {
        // The answer carries the card's error counter: all ones when the code was right, zero once locked.
        if (sw1 == 0x90 && sw2 == 0xFF) return platform::success();
        // Each one bit is an attempt left: 0x07 gives 3. The all-ones case has to be taken out
        // first, or a right PIN would count as refused with 8 left.
        if (sw1 == 0x90) return refused(std::popcount(sw2));
    } else {
        if (sw1 == 0x90 && sw2 == 0x00) return platform::success();
        // The low four bits hold the count: 63 C5 means 5 attempts left.
        if (sw1 == 0x63) return refused(sw2 & 0x0F);
        if (sw1 == 0x69 && sw2 == 0x83) return refused(0);
    }
    // Any other status is a failure but not a refusal, so the PIN is not recorded and may be
    // presented again.
    return kitError(QStringLiteral("verify: status ") + statusWord(a));
}

platform::Result<int> PcscSmartCardKit::attemptsLeft() {
    const auto counter = readMemory(kErrorCounterAt, 1);
    if (!counter.ok()) return counter.error();
    // readMemory() succeeds only with exactly the bytes asked for, so index 0 exists. A counter of
    // 0x1F gives 5.
    return std::popcount(quint8(counter.value()[0]));
}

platform::Status PcscSmartCardKit::writeMemory(int at, const QByteArray& data) {
    const std::uint8_t ins = m_set == MemoryCardCommandSet::Acs ? 0xD0 : 0xD6;
    // 989 bytes from address 32 go out as fifteen pieces of 64 and one of 29, the last at address
    // 992. A failure stops here, with the earlier pieces already sent.
    for (qsizetype done = 0; done < data.size(); done += kWritePiece) {
        const QByteArray piece = data.mid(done, kWritePiece);
        QByteArray apdu = header(ins, at + static_cast<int>(done), static_cast<int>(piece.size()));
        apdu += piece;
        const auto written = exchange(apdu, "scrittura");
        if (!written.ok()) return written.error();
    }
    return platform::success();
}

platform::Result<QByteArray> PcscSmartCardKit::command(const QString& text, const QByteArray& data, int outLength) {
    // Cleared for every command, so a value found afterwards belongs to this one; verifyPin()
    // depends on it.
    refusedPinAttemptsLeft.reset();
    if (!m_pcsc.open()) return kitError(m_pcsc.errorText(), Fault::NotConfigured);
    // Empty parts are kept: "Card,MemVerifyPin," still has three, and its empty PIN is turned down
    // by pinBytes() before reaching the card.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() < 2 || parts[0] != QLatin1String("Card")) return kitError(QStringLiteral("comando sconosciuto"));
    const QString& verb = parts[1];

    if (verb == QLatin1String("MemRead") && parts.size() == 2) {
        if (outLength < 0 || outLength > kCardBytes) return kitError(QStringLiteral("lettura oltre la fine della carta"));
        const auto connected = connectToCard();
        if (!connected.ok()) return connected.error();
        const auto got = readMemory(0, outLength);
        // Closes after a failed read as well, and without a reset.
        m_pcsc.disconnect(false);
        return got;
    }
    if (verb == QLatin1String("MemVerifyPin") && parts.size() == 3) {
        // A fresh connection, so the write that follows finds the card as this opened it.
        m_pcsc.disconnect(true);
        const auto connected = connectToCard();
        if (!connected.ok()) return connected.error();
        const auto verified = verifyPin(parts[2]);
        // A refusal also leaves the connection open, so a write that follows goes to the same
        // card, which decides for itself.
        if (!verified.ok()) return verified.error();
        return QByteArray();
    }
    if (verb == QLatin1String("MemWrite") && parts.size() == 4) {
        bool okAt = false, okCount = false;
        const int at = parts[2].toInt(&okAt);
        const int count = parts[3].toInt(&okCount);
        // The count in the text serves as a check on the data, whose own size drives the write. 32
        // + 989 = 1021 lies within the 1024 bytes.
        if (!okAt || !okCount || at < 0 || count < 0 || at + count > kCardBytes || data.size() != count)
            return kitError(QStringLiteral("scrittura oltre la fine della carta"));
        const auto connected = connectToCard();
        if (!connected.ok()) return connected.error();
        const auto written = writeMemory(at, data);
        // Reset, so the card opened by its PIN does not stay open to other programs.
        m_pcsc.disconnect(true);
        // The result is looked at after the reset, so a failed write closes the card too.
        if (!written.ok()) return written.error();
        return QByteArray();
    }
    return kitError(QStringLiteral("comando sconosciuto"));
}

platform::Status PcscSmartCardKit::textCommand(const QString& text, const QString&) {
    if (text != QLatin1String("Device,SearchComPort")) return kitError(QStringLiteral("comando sconosciuto"));
    if (!m_pcsc.open()) return platform::failure(Fault::NotConfigured, m_pcsc.errorText(), kNotUsable);
    // The service finds its readers by itself: the search only gives one just plugged in time to be listed.
    for (int round = 0; round < kSearchRounds; ++round) {
        const auto readers = m_pcsc.readers();
        // A failed listing is treated like an empty one, and the search goes on to the next round.
        if (readers.ok() && !readers.value().isEmpty()) return platform::success();
        // The percentage comes from the rounds done: round 3 reports 25 and the last, round 11,
        // reports 91, so 100 is never raised.
        if (onDeviceSearch) onDeviceSearch(0, round * 100 / kSearchRounds);
        platform::Wait(m_env.clock, kSearchRoundMs);
    }
    return kitError(QStringLiteral("nessun lettore nell'elenco"), Fault::NotConfigured);
}

}  // namespace cards
