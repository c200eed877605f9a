#pragma once

// Controls of the main program's windows that lie over others by design, for its layout checks and screenshots.
#include "WindowLayout.h"

namespace support {

inline const Covers kMainWindowCovers = {
    // The panel that stands over the controller buttons while another computer holds the receiver role.
    {QStringLiteral("PanelNoPc"), QStringLiteral("SpeedButton*")},
    // The cloud panel's cover over the proxy fields while the proxy is automatic.
    {QStringLiteral("PanelNascondiProxy"), QStringLiteral("Proxy*")},
    // The disabled cards' list, opened from the programming card's page over that page.
    {QStringLiteral("PanelDisabilitaAutomezzi"), QStringLiteral("PanelProg800")},
    // The about box of a locked start: the password field stands over its OK button until the password is right.
    {QStringLiteral("MaskEditPassword"), QStringLiteral("OKButton")},
};

}  // namespace support
