#pragma once

#include "tanks/TableCardDesk.h"

namespace app {

class AppContext;

// The card desk as the device terminal's table editor uses it: the desk's two images and the main window's card
// transfers (ReadCard, WriteCard, LoadDeskTemplate). Opening the desk without a download opens the configured
// desk reader and hides the card editor's panel.
class TerminalCardDesk final : public tanks::TableCardDesk {
public:
    explicit TerminalCardDesk(AppContext& ctx) : m_ctx(ctx) {}

    Image& readImage() override;
    Image& editImage() override;
    void open() override;
    bool read() override;
    bool write() override;
    bool loadTemplate() override;

private:
    AppContext& m_ctx;
};

}  // namespace app
