/*
 * Finds the companion program and chooses its start words from the button, the user and the
 * caption.
 */
#include "app/CompanionLaunch.h"

#include "shell/ProgramFile.h"

#include <QtCore/QCoreApplication>

namespace app {

QString companionProgramPath(const platform::WorkFolder& folder) {
    return shell::findProgramFile(folder, QCoreApplication::applicationDirPath(), QLatin1String(kCompanionProgram));
}

std::optional<QStringList> companionArguments(CompanionButton button, const QString& userLevel,
                                              const QString& userVireoOnLine, const QString& caption) {
    // No value means no start at all, unlike the empty list below, which starts the companion
    // without words.
    if (button == CompanionButton::OnlineDownload && caption != QLatin1String(kFluvexaOnlineCaption))
        return std::nullopt;
    // Tested before the button, so SCARICO wins over FLUVEX.
    if (userLevel == QLatin1String("USER") && userVireoOnLine == QLatin1String("NO"))
        return QStringList{QStringLiteral("SCARICO")};
    if (button == CompanionButton::OnlineDownload) return QStringList{QStringLiteral("FLUVEX")};
    return QStringList{};
}

}  // namespace app
