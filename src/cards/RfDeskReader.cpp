/*
 * Finds the desk reader on a serial port and moves the data blocks of a MIFARE card to and from
 * the images of the CardDesk. openRfDeskLibrary must come first: until it has loaded the library,
 * the card, light and beep calls return false. Reading and writing then follow one path: wait
 * until a card is selected, authenticate and transfer block by block, and halt the card, with the
 * light showing progress.
 */
#include "cards/RfDeskReader.h"

#include "cards/DeskFiles.h"

#include <cstring>
#include <exception>

namespace cards {

namespace {

constexpr int kDevice = 0;
constexpr std::uint8_t kAllCards = 0x52;
constexpr std::uint8_t kKeyA = 0x60;
constexpr std::uint8_t kBeepLength = 10;
constexpr int kCardWaitTries = 50;
constexpr int kCardWaitMs = 100;
constexpr int kLightBusy = 3;
constexpr int kLightDone = 2;
constexpr int kLightFailed = 1;

// The last block of each four, 3, 7, 11 and so on, holds the sector's keys and access bits, not
// data.
bool isTrailer(int block) { return (block + 1) % 4 == 0; }

}  // namespace

RfDeskReader::RfDeskReader(CardDesk& desk, std::unique_ptr<RfDeskLibrary> library, Env env)
    : m_desk(desk), m_lib(std::move(library)), m_env(std::move(env)) {}

bool RfDeskReader::openRfDeskLibrary() {
    // The search may end in the library itself: whatever it raises, no reader was found.
    try {
        return search();
    } catch (const std::exception& e) {
        m_env.log.logEvent(shell::EventLog::Errors,
                           QStringLiteral("Ricerca del lettore da tavolo RF: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        m_env.log.logEvent(shell::EventLog::Errors, QStringLiteral("Ricerca del lettore da tavolo RF: errore sconosciuto"));
    }
    return false;
}

bool RfDeskReader::search() {
    if (!m_lib->load()) {
        if (!m_env.editionName || m_env.editionName() != QLatin1String("ZUBOX KDX"))
            m_env.dialogs.showMessage(QStringLiteral("VIRDESK RFID LIB not Found!"));
        return false;
    }
    if (!m_lib->has(RfDeskLibrary::InitCom)) return false;
    for (auto e : {RfDeskLibrary::Request, RfDeskLibrary::Anticoll}) {
        if (!m_lib->has(e)) {
            m_env.dialogs.showMessage(QStringLiteral("function ") + QLatin1String(RfDeskLibrary::entryName(e)) +
                                      QStringLiteral(" GetProcAddress failure!"));
            return false;
        }
    }
    bool number = false;
    // A kind that is not a number leaves port 1 as the default; a port kept in the file replaces
    // either.
    const int kindPort = m_env.deskReaderKind ? m_env.deskReaderKind().toInt(&number) : 0;
    m_port = number ? kindPort : 1;
    // Set before the ports are tried, because beep and light refuse to work without it. It stays
    // set even if no port answers.
    m_loaded = true;

    if (const auto stored = desk::readRfPort(m_env.folder)) {
        m_port = *stored;
        if (m_lib->initCom(m_port, kBaud) == 0) {
            if (readerAnswers()) {
                beep(1);
                return true;
            }
            // The scan opens ports of its own: the one kept in the file must not stay held.
            m_lib->closePort();
        }
    }
    for (int port = 1; port <= kLastPort; ++port) {
        // A port that opens is not yet a reader: it must also answer, and a silent one is closed
        // before the next is tried.
        if (m_lib->initCom(port, kBaud) != 0) continue;
        if (readerAnswers()) {
            m_port = port;
            if (auto kept = desk::writeRfPort(m_env.folder, port); !kept.ok()) {
                m_env.log.logEvent(shell::EventLog::Errors, kept.error().detail);
                m_env.dialogs.showMessage(QStringLiteral("Impossibile scrivere il file ") + kept.error().detail);
            }
            light(kLightDone);
            return true;
        }
        m_lib->closePort();
    }
    return false;
}

bool RfDeskReader::readerAnswers() {
    // The buffer starts at zero and the call's result is not looked at: a first byte still zero
    // means that nobody answered.
    std::uint8_t buffer[16] = {};
    m_lib->getSnr(kDevice, buffer);
    return buffer[0] != 0;
}

bool RfDeskReader::light(int state) {
    return m_loaded && m_lib->light(kDevice, static_cast<std::uint8_t>(state)) == 0;
}

bool RfDeskReader::beep(int count) {
    if (!m_loaded) return false;
    bool ok = true;
    // The result is that of the last beep alone; a count of 0 gives true.
    for (int i = 0; i < count; ++i) ok = m_lib->beep(kDevice, kBeepLength) == 0;
    return ok;
}

bool RfDeskReader::selectCard() {
    if (!m_loaded) return false;
    std::uint16_t type = 0;
    // The order is fixed by the card protocol: request wakes a card, anticoll fills m_serial, and
    // select needs that serial.
    if (m_lib->request(kDevice, kAllCards, &type) != 0) return false;
    std::uint8_t length = 0;
    if (m_lib->anticoll(kDevice, 4, m_serial.data(), &length) != 0) return false;
    std::uint8_t size = 0;
    return m_lib->select(kDevice, m_serial.data(), 4, &size) == 0;
}

bool RfDeskReader::halt() { return m_loaded && m_lib->halt(kDevice) == 0; }

bool RfDeskReader::authenticate(int block) {
    std::array<std::uint8_t, 6> key{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The key of six 0xFF bytes serves only when the environment supplies no key function.
    if (m_env.sectorKey) key = m_env.sectorKey();
    return m_lib->authentication2(kDevice, kKeyA, static_cast<std::uint8_t>(block), key.data()) == 0;
}

bool RfDeskReader::readBlock(int block, std::uint8_t* data16) {
    if (!m_loaded || isTrailer(block)) return false;
    if (!authenticate(block)) return false;
    std::uint8_t length = 0;
    return m_lib->m1Read(kDevice, static_cast<std::uint8_t>(block), data16, &length) == 0;
}

bool RfDeskReader::writeBlock(int block, const std::uint8_t* data16) {
    // Unlike readBlock, this does not refuse a trailer block; writeCard skips those before
    // calling.
    if (!m_loaded) return false;
    if (!authenticate(block)) return false;
    std::uint8_t copy[16];
    // The library takes a non-const pointer, so it gets a copy and the caller's image cannot be
    // altered.
    std::memcpy(copy, data16, sizeof copy);
    return m_lib->m1Write(kDevice, static_cast<std::uint8_t>(block), copy) == 0;
}

bool RfDeskReader::waitForCard() {
    // Fifty tries with 100 ms after each: about five seconds, plus the time of the calls, before
    // giving up.
    for (int i = 0; i < kCardWaitTries; ++i) {
        if (selectCard()) return true;
        platform::Wait(m_env.clock, kCardWaitMs);
    }
    return false;
}

bool RfDeskReader::readCard() {
    light(kLightBusy);
    if (!waitForCard()) {
        light(kLightFailed);
        return false;
    }
    int offset = 0;
    // The offset advances only for data blocks, so the image is packed: blocks 0, 1 and 2 go to 0,
    // 16 and 32, and block 4 to 48. After a failure the blocks already copied stay in the image.
    for (int block = 0; block < 4 * mifare::kSectors; ++block) {
        if (isTrailer(block)) continue;
        // A refused block may leave anything in the buffer: only good blocks reach the image.
        std::uint8_t data[16];
        if (!readBlock(block, data)) {
            light(kLightDone);
            return false;
        }
        std::memcpy(m_desk.readImage.data() + offset, data, sizeof data);
        offset += 16;
    }
    if (!halt()) {
        light(kLightFailed);
        return false;
    }
    beep(1);
    light(kLightDone);
    return true;
}

bool RfDeskReader::writeCard() {
    light(kLightBusy);
    if (!waitForCard()) {
        light(kLightFailed);
        return false;
    }
    int offset = mifare::kWriteStart;
    // Block 0 is the maker's read-only block, so writing starts at 1, and the offset must start
    // where readCard puts that block.
    for (int block = 1; block < 4 * mifare::kSectors; ++block) {
        if (isTrailer(block)) continue;
        if (!writeBlock(block, m_desk.editImage.data() + offset)) {
            light(kLightFailed);
            return false;
        }
        // Copied block by block, so that if a later write fails the read image still matches what
        // the card has accepted.
        std::memcpy(m_desk.readImage.data() + offset, m_desk.editImage.data() + offset, 16);
        offset += 16;
    }
    // A failed halt reports failure although all blocks have been written by then.
    if (!halt()) {
        light(kLightFailed);
        return false;
    }
    light(kLightDone);
    beep(1);
    return true;
}

}  // namespace cards
