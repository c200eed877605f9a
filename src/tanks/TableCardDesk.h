#pragma once

#include <array>
#include <cstdint>

namespace tanks {

// The card desk as the table editor uses it. The desk readers and the card images belong to the card subsystem,
// which lies above the tanks; the application lends its desk through this interface.
class TableCardDesk {
public:
    static constexpr int kImageSize = 1025;
    using Image = std::array<std::uint8_t, kImageSize>;

    virtual ~TableCardDesk() = default;

    // The card as last read, and the copy that a write puts on the card.
    virtual Image& readImage() = 0;
    virtual Image& editImage() = 0;
    // Opens the configured desk reader without downloading the card it reads; the card editor's panel is
    // hidden, as the table editor then has the desk.
    virtual void open() = 0;
    // Reads the whole card into the as-read image and copies it into the edit image.
    virtual bool read() = 0;
    // Writes the edit image onto the card; on success the as-read image becomes a copy of it.
    virtual bool write() = 0;
    // Loads the desk template into the edit image; false when there is none.
    virtual bool loadTemplate() = 0;
};

}  // namespace tanks
