#pragma once

// Controls of the companion's window that lie over others by design, for its layout checks and screenshots.
#include "WindowLayout.h"

namespace support {

// Each logo lies in its frame, the output memo over the service fields, and each work panel over both.
inline const Covers kCompanionCovers = {
    {QStringLiteral("Image*"), QStringLiteral("Bevel*")},
    {QStringLiteral("DocumentMemo"), QStringLiteral("PanelConfigurazione")},
    {QStringLiteral("PanelInserimento"), QStringLiteral("DocumentMemo")},
    {QStringLiteral("PanelSblocco"), QStringLiteral("DocumentMemo")},
    {QStringLiteral("PanelGiacenze"), QStringLiteral("DocumentMemo")},
    {QStringLiteral("PanelInserimento"), QStringLiteral("PanelConfigurazione")},
    {QStringLiteral("PanelSblocco"), QStringLiteral("PanelConfigurazione")},
    {QStringLiteral("PanelGiacenze"), QStringLiteral("PanelConfigurazione")},
};

}  // namespace support
