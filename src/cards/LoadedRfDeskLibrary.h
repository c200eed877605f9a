#pragma once

#include "cards/RfDeskLibrary.h"

#include "platform/SharedLibrary.h"

#include <QtCore/QString>

#include <array>
#include <functional>

namespace cards {

// The RF desk reader's library loaded from a file while the program runs. The file is named by a setting, asked
// for when the library is first needed: the maker ships its library for another system, so without a build of
// it for this one nothing is found.
class LoadedRfDeskLibrary final : public RfDeskLibrary {
public:
    explicit LoadedRfDeskLibrary(std::function<QString()> path) : m_path(std::move(path)) {}

    bool load() override;
    bool has(Entry e) const override { return m_entries[e] != nullptr; }

    int initCom(int port, long baud) override;
    int closePort() override;
    int getSnr(int device, std::uint8_t* buffer) override;
    int request(int device, std::uint8_t mode, std::uint16_t* cardType) override;
    int anticoll(int device, std::uint8_t bitCount, std::uint8_t* serial, std::uint8_t* length) override;
    int select(int device, std::uint8_t* serial, std::uint8_t length, std::uint8_t* size) override;
    int authentication2(int device, std::uint8_t keyType, std::uint8_t block, std::uint8_t* key) override;
    int m1Read(int device, std::uint8_t block, std::uint8_t* data, std::uint8_t* length) override;
    int m1Write(int device, std::uint8_t block, std::uint8_t* data) override;
    int halt(int device) override;
    int light(int device, std::uint8_t state) override;
    int beep(int device, std::uint8_t length) override;

    const QString& errorText() const { return m_library.errorText(); }

private:
    template <class F, class... A>
    int call(Entry e, A... args);

    std::function<QString()> m_path;
    platform::SharedLibrary m_library;
    std::array<void*, EntryCount> m_entries{};
};

}  // namespace cards
