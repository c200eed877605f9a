/*
 * Plays the reader and its card as a small state machine: the open port, whether the card is
 * selected, the sector last authenticated and the number of blocks moved. A block is reached by
 * select, then authentication2 for its sector, then m1Read or m1Write. Each step checks the state
 * the earlier ones left and returns kFail if it does not fit.
 */
#include "SimRfDeskLibrary.h"

#include <cstring>
#include <stdexcept>

namespace peers {

namespace {
constexpr int kOk = 0;
constexpr int kFail = 1;
}  // namespace

int SimRfDeskLibrary::initCom(int port, long baud) {
    if (throwAtInit) throw std::runtime_error("port driver fault");
    // Logged before the checks, so refused attempts count too. A port without a reader opens, but
    // later reader calls fail.
    portsOpened.append(port);
    if (baud != 115200 || (!existingPorts.contains(port) && !readerPorts.contains(port))) return kFail;
    m_port = port;
    return kOk;
}

int SimRfDeskLibrary::closePort() {
    ++closes;
    m_port = 0;
    m_selected = false;
    return kOk;
}

int SimRfDeskLibrary::getSnr(int, std::uint8_t* buffer) {
    if (!readerOpen()) return kFail;
    const std::uint8_t readerSerial[8] = {0x31, 0x30, 0x32, 0x34, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(buffer, readerSerial, sizeof readerSerial);
    return kOk;
}

bool SimRfDeskLibrary::cardInField() const {
    // With removeAfterBlocks 2, two transfers pass and the card is then gone. Reopening the port
    // does not reset the count.
    return readerOpen() && card && (removeAfterBlocks < 0 || m_transfers < removeAfterBlocks);
}

int SimRfDeskLibrary::request(int, std::uint8_t mode, std::uint16_t* cardType) {
    ++requests;
    // Cleared before the checks, so even a failed request forces a new select.
    m_selected = false;
    if (mode != 0x52 || !cardInField()) return kFail;
    *cardType = 0x0004;  // MIFARE Classic 1K
    return kOk;
}

int SimRfDeskLibrary::anticoll(int, std::uint8_t bitCount, std::uint8_t* serial, std::uint8_t* length) {
    if (bitCount != 4 || !cardInField()) return kFail;
    std::memcpy(serial, card->serial.data(), 4);
    *length = 4;
    return kOk;
}

int SimRfDeskLibrary::select(int, std::uint8_t* serial, std::uint8_t length, std::uint8_t* size) {
    if (length != 4 || !cardInField() || std::memcmp(serial, card->serial.data(), 4) != 0) return kFail;
    m_selected = true;
    m_authSector = -1;
    *size = 8;
    return kOk;
}

int SimRfDeskLibrary::authentication2(int, std::uint8_t keyType, std::uint8_t block, std::uint8_t* key) {
    ++blockCalls;
    // A failed authentication also loses the sector opened before.
    m_authSector = -1;
    if (!m_selected || !cardInField() || keyType != 0x60 || block > 63) return kFail;
    if (std::memcmp(key, card->keyA.data(), 6) != 0) {
        m_selected = false;  // a card that refused the key must be selected again
        return kFail;
    }
    // Four blocks to a sector: block 5 gives sector 1, which opens blocks 4 to 7.
    m_authSector = block / 4;
    return kOk;
}

bool SimRfDeskLibrary::transferAllowed(int block) {
    // Refused calls count here, but only granted ones count towards the card's removal.
    ++blockCalls;
    if (!m_selected || !cardInField() || m_authSector != block / 4) return false;
    if (failingBlocks.contains(block)) return false;
    ++m_transfers;
    return true;
}

int SimRfDeskLibrary::m1Read(int, std::uint8_t block, std::uint8_t* data, std::uint8_t* length) {
    if (!transferAllowed(block)) return kFail;
    // Block 5 is bytes 80 to 95. The sector check already keeps the block at 63 or below.
    std::memcpy(data, card->blocks.constData() + block * 16, 16);
    *length = 16;
    blocksRead.append(block);
    return kOk;
}

int SimRfDeskLibrary::m1Write(int, std::uint8_t block, std::uint8_t* data) {
    if (!transferAllowed(block)) return kFail;
    card->blocks.replace(block * 16, 16, QByteArray(reinterpret_cast<const char*>(data), 16));
    blocksWritten.append(block);
    // Runs once the bytes are stored and logged, so the callback can change the setup before the
    // next call.
    if (afterWrite) afterWrite(block);
    return kOk;
}

int SimRfDeskLibrary::halt(int) {
    if (!m_selected || !cardInField()) return kFail;
    m_selected = false;
    return kOk;
}

int SimRfDeskLibrary::light(int, std::uint8_t state) {
    if (!readerOpen()) return kFail;
    signals_.append(QStringLiteral("light %1").arg(state));
    return kOk;
}

int SimRfDeskLibrary::beep(int, std::uint8_t length) {
    if (!readerOpen()) return kFail;
    signals_.append(QStringLiteral("beep %1").arg(length));
    return kOk;
}

}  // namespace peers
