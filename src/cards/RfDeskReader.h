#pragma once

#include "cards/CardImage.h"
#include "cards/RfDeskLibrary.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"
#include "shell/RfidReaderSearch.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace cards {

// The RF desk reader ("VirDeskRF"): a MIFARE reader on a COM port driven through the maker's library. It finds
// the library and the reader's port, waits for a card and moves the card's 48 data blocks between the card and
// the images. The library, once loaded, stays loaded for the run; every operation but the search is false until
// then. Every transfer lights the reader busy (3) and then done (2) or failed (1).
class RfDeskReader final : public shell::RfDeskReaderProbe {
public:
    struct Env {
        const platform::WorkFolder& folder;   // virdeskRF.ser
        const platform::Clock& clock;
        platform::Dialogs& dialogs;
        const shell::EventLog& log;
        std::function<QString()> editionName;      // "ZUBOX KDX" says nothing of a missing library
        std::function<QString()> deskReaderKind;   // the first port to try when it is a number
        std::function<std::array<std::uint8_t, 6>()> sectorKey;  // key A of every sector
    };
    static constexpr int kBaud = 115200;
    static constexpr int kLastPort = 49;

    RfDeskReader(CardDesk& desk, std::unique_ptr<RfDeskLibrary> library, Env env);

    // Loads the library and finds the reader: the port kept in virdeskRF.ser first, then COM1 to COM49, keeping
    // the port that answered in the file. False when the library, an entry point or the reader is missing.
    bool openRfDeskLibrary() override;
    bool isLoaded() const { return m_loaded; }
    int port() const { return m_port; }

    bool light(int state);
    // `count` beeps; true when the last one worked (and with no beep for a count of 0).
    bool beep(int count);
    // Request, anticollision and select of the one card in the field; keeps its serial.
    bool selectCard();
    bool halt();
    // Authenticates the block's sector with key A and reads it; false at once for a sector trailer.
    bool readBlock(int block, std::uint8_t* data16);
    // Authenticates and writes; callers skip the trailers.
    bool writeBlock(int block, const std::uint8_t* data16);
    // Waits for a card and reads its data blocks in order into the read image's bytes 0 to 767.
    bool readCard();
    // Writes the edit image's bytes 16 to 767 to the card's data blocks 1 to 62; each block written goes into
    // the read image too.
    bool writeCard();

    const std::array<std::uint8_t, 4>& cardSerial() const { return m_serial; }

private:
    bool search();
    bool readerAnswers();
    bool waitForCard();
    bool authenticate(int block);

    CardDesk& m_desk;
    std::unique_ptr<RfDeskLibrary> m_lib;
    Env m_env;
    bool m_loaded = false;
    int m_port = 1;
    std::array<std::uint8_t, 4> m_serial{};
};

}  // namespace cards
