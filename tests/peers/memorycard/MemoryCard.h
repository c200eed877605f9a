#pragma once

#include <QtCore/QByteArray>

#include <array>

namespace peers {

// A synchronous memory card of 1024 bytes behind a two-byte PIN (SLE 4428 class) in a PC/SC reader, answering the
// reader commands (class FF) as one of two reader families does:
//   storage (PC/SC storage-card commands): read binary B0, verify 20, update binary D6; verify answers 90 00, a
//     wrong PIN 63 Cx (x attempts left), a used-up counter 69 83;
//   acs: the card type must be chosen first (A4, type 05) after every power-up; read B0, present code 20, write
//     D0; present code answers 90 and the error counter (FF when the code was right, 00 once locked).
// The card's own rules: address 1021 is the PIN error counter (one bit an attempt, eight attempts), 1022-1023
// the PIN; a right PIN sets the counter back to FF and opens the card for writing until it is powered off or
// reset; bytes whose protection bit is set are never changed (a write over one is refused as a whole).
class MemoryCard {
public:
    enum class Family { Storage, Acs };
    static constexpr int kSize = 1024;
    static constexpr int kCounterAt = 1021;
    static constexpr int kPinAt = 1022;

    MemoryCard(Family family, QByteArray memory, int protectedBytes);

    // An ATR of a synchronous card as the reader presents it.
    static QByteArray atr();
    // Power off, on or reset: the card is closed again.
    void powerCycle();
    // One command and its answer (data, then the status word).
    QByteArray answer(const QByteArray& apdu);

    const QByteArray& memory() const { return m_memory; }
    bool isOpen() const { return m_open; }
    int updates() const { return m_updates; }

private:
    QByteArray read(int at, int length);
    QByteArray verify(const QByteArray& pin);
    QByteArray update(int at, const QByteArray& data);

    Family m_family;
    QByteArray m_memory;
    std::array<bool, kSize> m_protected{};
    bool m_open = false;
    bool m_typeChosen = false;
    int m_updates = 0;
};

}  // namespace peers
