/*
 * Tries both spellings of the name in one folder before the other, so the first match wins, and
 * returns it as an absolute path.
 */
#include "shell/ProgramFile.h"

#include <QtCore/QFileInfo>

namespace shell {

QString findProgramFile(const platform::WorkFolder& folder, const QString& programFolder, const QString& baseName) {
    const QString names[] = {baseName, baseName + QStringLiteral(".exe")};
    // A directory with the same name is passed over, and the search goes on.
    for (const QString& name : names)
        if (const QString path = folder.find(name); QFileInfo(path).isFile()) return QFileInfo(path).absoluteFilePath();
    if (programFolder.isEmpty()) return {};
    for (const QString& name : names)
        if (const QString path = platform::WorkFolder::findIn(programFolder, name); QFileInfo(path).isFile())
            return QFileInfo(path).absoluteFilePath();
    return {};
}

}  // namespace shell
