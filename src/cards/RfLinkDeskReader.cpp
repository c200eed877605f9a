/*
 * Moves a MIFARE card's data blocks between the card and the desk's images, one sector to a
 * library call, and repeats a call that fails. Reading and writing share two UIDs: m_firstUid,
 * taken when a card is detected, and m_currentUid, refreshed by the calls for the sectors.
 * checkSameCard compares them, so that a card exchanged halfway stops the transfer. writeCard
 * neither waits for a card nor loads the key, so it needs the UIDs and the key that an earlier
 * readCard left.
 */
#include "cards/RfLinkDeskReader.h"

#include "cards/CardBytes.h"

#include "RfLink01.h"

#include <cstring>

namespace cards {

namespace {

constexpr int kAddress = 0;  // the USB reader
constexpr int kMode = 1;
constexpr int kCardWaitTries = 50;
constexpr int kCardWaitMs = 100;
constexpr int kRetries = 3;
constexpr int kReadRetryMs = 100;
constexpr int kWriteRetryMs = 200;
constexpr int kOneTagOnly = 131;
constexpr unsigned char kBuzzerPattern[5] = {0x01, 0x00, 0x00, 0x00, 0x01};

}  // namespace

RfLinkDeskReader::RfLinkDeskReader(CardDesk& desk, Env env) : m_desk(desk), m_env(std::move(env)) {}

RfLinkDeskReader::SectorKey RfLinkDeskReader::sectorKeyFrom(const QString& hex) {
    const auto b = bytes::parseHexBytes(hex.trimmed(), 6);
    if (!b) return kTransportKey;
    SectorKey key{};
    for (int i = 0; i < 6; ++i) key[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b->at(i));
    return key;
}

bool RfLinkDeskReader::loadReaderKey() {
    const SectorKey key = m_env.sectorKey ? m_env.sectorKey() : kTransportKey;
    return MF_LoadKey(kAddress, key.data()) == 0;
}

bool RfLinkDeskReader::isPresent() { return buzz(); }

bool RfLinkDeskReader::buzz() { return ActiveBuzzer(kAddress, 4, kBuzzerPattern) == 0; }

int RfLinkDeskReader::read(int block, int count, std::array<std::uint8_t, 4>& uid, std::uint8_t* data) {
    std::uint8_t area[4];
    std::memcpy(area, uid.data(), 4);
    const int r = MF_HLRead(kAddress, kMode, block, count, area, data);
    // After a failed call the caller's UID is unchanged, so a retry starts from the same four
    // bytes.
    if (r == 0) std::memcpy(uid.data(), area, 4);
    return r;
}

int RfLinkDeskReader::write(int block, int count, std::array<std::uint8_t, 4>& uid, const std::uint8_t* data) {
    std::uint8_t area[4];
    std::memcpy(area, uid.data(), 4);
    const int r = MF_HLWrite(kAddress, kMode, block, count, area, data);
    if (r == 0) std::memcpy(uid.data(), area, 4);
    return r;
}

bool RfLinkDeskReader::readCard() {
    loadReaderKey();  // a reader that refuses the key fails at the first read anyway
    std::uint8_t block[48];
    bool found = false;
    // With no card the wait lasts about five seconds (50 times 100 ms) plus the time of the calls
    // themselves.
    for (int i = 0; i < kCardWaitTries && !found; ++i) {
        found = read(0, 1, m_firstUid, block) == 0;
        if (!found) {
            ActiveLED(kAddress, 1, 4, 3);
            platform::Wait(m_env.clock, kCardWaitMs);
        }
    }
    if (!found) return false;
    for (int s = 0; s < mifare::kSectors; ++s) {
        // Three blocks from 4 * s leave out the sector's fourth, the trailer: sector 5 is blocks
        // 20 to 22 and goes to image bytes 240 to 287.
        int r = read(4 * s, 3, m_currentUid, block);
        for (int retry = 0; retry < kRetries && r != 0; ++retry) {
            platform::Wait(m_env.clock, kReadRetryMs);
            r = read(4 * s, 3, m_currentUid, block);
        }
        // A sector is copied only after both tests, but the sectors before it are already in the
        // read image when this returns false.
        if (r != 0 || !checkSameCard()) return false;
        std::memcpy(m_desk.readImage.data() + 48 * s, block, sizeof block);
    }
    buzz();
    return true;
}

bool RfLinkDeskReader::writeCard() {
    for (int s = 0; s < mifare::kSectors; ++s) {
        // Sector 0 from block 1: block 0 (the maker's block with the UID) is never written.
        const int first = s == 0 ? 1 : 4 * s;
        const int count = s == 0 ? 2 : 3;
        // Sector 0 sends image bytes 16 to 47 to blocks 1 and 2; sector 1 goes on from byte 48 to
        // blocks 4 to 6.
        const std::uint8_t* data = m_desk.editImage.data() + (s == 0 ? mifare::kWriteStart : 48 * s);
        std::array<std::uint8_t, 4>& uid = s == 0 ? m_firstUid : m_currentUid;
        int r = write(first, count, uid, data);
        for (int retry = 0; retry < kRetries && r != 0; ++retry) {
            platform::Wait(m_env.clock, kWriteRetryMs);
            r = write(first, count, uid, data);
        }
        if (r != 0) return false;
        // The write to sector 0 refreshes m_firstUid and not m_currentUid, so the comparison
        // starts with sector 1. Sectors written before a failure stay written on the card.
        if (s > 0 && !checkSameCard()) return false;
    }
    buzz();
    return true;
}

bool RfLinkDeskReader::checkSameCard() {
    if (m_currentUid == m_firstUid) {
        std::uint8_t scratch[16];
        // The call is made for the UID it brings back; the block's data goes unused.
        read(0, 1, m_currentUid, scratch);
        if (m_currentUid == m_firstUid) return true;
    }
    m_env.beeper.beep();
    if (m_env.programArgument != QLatin1String("TAGREADER")) m_env.dialogs.showMessage(m_env.messages.text(kOneTagOnly));
    return false;
}

}  // namespace cards
