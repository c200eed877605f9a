/*
 * Moves a memory card's bytes between the smart-card kit and the desk's images. Both directions
 * first poll the card status; reading then fills the read image, while writing presents the PIN
 * and sends part of the edit image.
 */
#include "cards/MemoryCardReader.h"

#include <algorithm>
#include <cstring>

namespace cards {

namespace {

constexpr int kHeldByAnother = 149;

QString line(const QStringList& lines, int n) { return n < lines.size() ? lines[n] : QString(); }

}  // namespace

MemoryCardReader::MemoryCardReader(CardDesk& desk, SmartCardKit& kit, Env env)
    : m_desk(desk), m_kit(kit), m_env(std::move(env)) {}

bool MemoryCardReader::ready(const QStringList& status) {
    const QString s = line(status, 0);
    return s == QLatin1String("Status=valid") || s == QLatin1String("Status=active");
}

QStringList MemoryCardReader::waitForCard() {
    QStringList status;
    for (int i = 0; i < kStatusTries; ++i) {
        status = m_kit.cardInfo();
        if (ready(status)) break;
    }
    return status;
}

bool MemoryCardReader::readCard() {
    const QStringList status = waitForCard();
    if (!ready(status)) {
        // The second status line is appended as the holder's name; line() turns a missing one into
        // empty text.
        if (line(status, 0) == QLatin1String("Status=locked")) {
            m_env.beeper.beep();
            m_env.dialogs.showMessage(m_env.messages.text(kHeldByAnother) + line(status, 1));
        }
        return false;
    }
    const auto data = m_kit.command(QStringLiteral("Card,MemRead"), QByteArray(), kCardBytes);
    if (!data.ok()) return false;
    const QByteArray& bytes = data.value();
    // A shorter answer overwrites just the bytes it brings and leaves the rest of the read image
    // as it was; a longer one is cut.
    std::memcpy(m_desk.readImage.data(), bytes.constData(), static_cast<std::size_t>(std::min<qsizetype>(bytes.size(), kCardBytes)));
    return true;
}

bool MemoryCardReader::writeCard() {
    if (!ready(waitForCard())) return false;
    // A refused PIN does not end the write by itself: a card that stays protected refuses the write below. The
    // user learns why, and how many attempts the card has left before it locks for good.
    const auto verified =
        m_kit.command(QStringLiteral("Card,MemVerifyPin,") + (m_env.pin ? m_env.pin() : QString()), QByteArray(), 0);
    if (!verified.ok() && m_kit.refusedPinAttemptsLeft) {
        m_env.dialogs.showMessage(QStringLiteral("PinCartaMemoria: la carta ha rifiutato il PIN. Non le viene presentato di nuovo finche' "
                                                 "l'impostazione non cambia. Tentativi rimasti: %1")
                                      .arg(*m_kit.refusedPinAttemptsLeft));
    }
    const QByteArray data(reinterpret_cast<const char*>(m_desk.editImage.data() + kWriteFrom), kWriteBytes);
    // The text repeats kWriteFrom and kWriteBytes, so they must change together. 32 + 989 = 1021:
    // the last byte sent is 1020.
    return m_kit.command(QStringLiteral("Card,MemWrite,32,989"), data, 0).ok();
}

}  // namespace cards
