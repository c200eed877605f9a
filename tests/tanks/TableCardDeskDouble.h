#pragma once

#include "tanks/TableCardDesk.h"

#include <algorithm>

namespace support {

// The card desk as a test double: a card in memory that a read takes and a write replaces, a desk template,
// and the failures a desk can have.
struct TableCardDeskDouble final : tanks::TableCardDesk {
    Image card{};      // the card on the desk
    Image asRead{}, edit{};
    Image deskTemplate{};  // laid from byte 32 on by loadTemplate
    bool readWorks = true, writeWorks = true, templatePresent = true;
    int opens = 0, reads = 0, writes = 0;

    Image& readImage() override { return asRead; }
    Image& editImage() override { return edit; }
    void open() override { ++opens; }
    bool read() override {
        ++reads;
        if (!readWorks) return false;
        asRead = edit = card;
        return true;
    }
    bool write() override {
        ++writes;
        if (!writeWorks) return false;
        card = asRead = edit;
        return true;
    }
    bool loadTemplate() override {
        if (!templatePresent) return false;
        std::copy(deskTemplate.begin() + 32, deskTemplate.begin() + 32 + 989, edit.begin() + 32);
        return true;
    }
};

}  // namespace support
