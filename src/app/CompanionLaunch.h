#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace platform {
class WorkFolder;
}

namespace app {

// The main window hands online work over to the companion program VirOnLine and waits for it.
inline constexpr const char* kCompanionProgram = "vironline";
// The online download button's caption in the Fluvexa edition when the companion stood there at start.
inline constexpr const char* kFluvexaOnlineCaption = "Fluvexa Online";

// Where the companion program lies: in the working folder, or else beside the running program; empty when neither
// holds it.
QString companionProgramPath(const platform::WorkFolder& folder);

enum class CompanionButton {
    VireoOnLine,     // SpeedButtonVireoOnLine: always the companion
    OnlineDownload,  // SpeedButtonOrsaPumpsDownload: the companion after the download, in the Fluvexa look
};

// The words the companion is started with: "SCARICO" (its unattended download) for a "USER" whom
// `UserVireoOnLine` "NO" keeps out of its window; otherwise none from the VireoOnLine button and "FLUVEX" from
// the online download button. Nothing when the online download button starts no companion (`caption` is not
// "Fluvexa Online").
std::optional<QStringList> companionArguments(CompanionButton button, const QString& userLevel,
                                              const QString& userVireoOnLine, const QString& caption = {});

}  // namespace app
