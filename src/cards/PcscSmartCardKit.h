#pragma once

#include "cards/SmartCardKit.h"

#include "platform/Clock.h"
#include "platform/Pcsc.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace cards {

// The command sets in which PC/SC readers reach a synchronous memory card of 1K bytes behind a two-byte PIN
// (SLE 4428 / SLE 5528 class). Readers differ: most take the storage-card commands of PC/SC; the ACS readers
// take their own, after the card type has been chosen.
enum class MemoryCardCommandSet {
    Storage,  // read binary FF B0, verify FF 20, update binary FF D6
    Acs,      // select card type FF A4 (05), read FF B0, present code FF 20, write memory card FF D0
};

// The set for a reader: `forced` ("PCSC" or "ACS", any letter case) when the settings name one, else by the name
// the PC/SC service gives the reader.
MemoryCardCommandSet memoryCardCommandSet(const QString& readerName, const QString& forced);

// The smart-card kit of the memory-card desk reader over the system's PC/SC service. It answers the kit's status
// lines from what the service tells of its readers, and the kit's memory-card commands with the command set of
// the reader that holds the card:
//   "Card,MemRead"              the card from address 0, as many bytes as asked
//   "Card,MemVerifyPin,<PIN>"   the PIN as four hexadecimal digits; the card stays open until the next write.
//                               A PIN the card refused is not presented to that card again (each refusal costs
//                               one of its eight attempts, the last locks it for good) until a different PIN is
//                               asked: the command then fails at once. Either refusal sets the attempts the card
//                               has left (`refusedPinAttemptsLeft`).
//   "Card,MemWrite,<at>,<n>"    n bytes from address `at`; the card is reset after it, closed again
//   "Device,SearchComPort"      waits a little for a reader to be listed, raising the search event meanwhile
// Without the PC/SC library or service the kit is not usable (message 147).
class PcscSmartCardKit final : public SmartCardKit {
public:
    static constexpr int kNotUsable = 147;
    static constexpr int kCardBytes = 1024;
    static constexpr int kReadPiece = 128;
    static constexpr int kWritePiece = 64;

    struct Env {
        const platform::Clock& clock;
        std::function<QString()> commandSet;  // the hand-set command set, empty for the reader's name
    };
    explicit PcscSmartCardKit(Env env) : m_env(std::move(env)) {}

    bool activate() override;
    QStringList deviceInfo() override;
    QStringList cardInfo() override;
    platform::Result<QByteArray> command(const QString& text, const QByteArray& data, int outLength) override;
    platform::Status textCommand(const QString& text, const QString& data) override;

private:
    struct Slot {
        QString reader;
        platform::Pcsc::CardState state = platform::Pcsc::CardState::Unknown;
    };
    // The reader of the card: the first that holds one, else the first listed; none when no reader is listed.
    std::optional<Slot> chooseSlot();
    platform::Status connectToCard();
    // A command to the card; its data when the card answers 90 00, else a failure naming the status word.
    platform::Result<QByteArray> exchange(const QByteArray& apdu, const char* what);
    platform::Result<QByteArray> readMemory(int at, int count);
    platform::Status verifyPin(const QString& pin);
    // The card's answer; a refusal sets `refusedPinAttemptsLeft`.
    platform::Status presentPin(const QByteArray& code);
    // The attempts the card's PIN error counter has left (one bit each).
    platform::Result<int> attemptsLeft();
    platform::Status writeMemory(int at, const QByteArray& data);

    Env m_env;
    platform::Pcsc m_pcsc;
    MemoryCardCommandSet m_set = MemoryCardCommandSet::Storage;
    // The PIN each card refused, by the card's first 32 bytes (its maker's, never written).
    QHash<QByteArray, QByteArray> m_refusedPins;
};

}  // namespace cards
