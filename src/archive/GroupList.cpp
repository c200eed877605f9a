#include "archive/GroupList.h"

#include "platform/TextFile.h"
#include "shell/StartupFiles.h"

#include <QtCore/QFileInfo>

namespace archive {

GroupList::GroupList(const platform::WorkFolder& folder, QString fileName)
    : m_folder(folder), m_fileName(std::move(fileName)) {}

GroupList GroupList::vehicleGroups(const platform::WorkFolder& folder) {
    return GroupList(folder, QStringLiteral("gruppi.txt"));
}

GroupList GroupList::driverGroups(const platform::WorkFolder& folder) {
    return GroupList(folder, QStringLiteral("gruppiautisti.txt"));
}

QString GroupList::path() const { return m_folder.find(m_fileName); }

platform::Result<QStringList> GroupList::readNames() const {
    const QString p = path();
    if (!QFileInfo(p).isFile())
        return platform::failure(platform::Fault::FileMissing, p + QStringLiteral(" non trovato"));
    return platform::text::readLines(p, kLargestFile);
}

platform::Result<QStringList> GroupList::load() const {
    auto read = readNames();
    if (read.fault() == platform::Fault::FileMissing) return QStringList();
    if (!read.ok()) return read.error();
    QStringList sorted = read.value();
    shell::sortByText(sorted);
    QStringList names;
    for (const QString& name : sorted) {
        if (name.isEmpty() || (!names.isEmpty() && names.last() == name)) continue;
        names.append(name);
    }
    return names;
}

platform::Status GroupList::save(const QStringList& names) const {
    QStringList kept;
    for (const QString& name : names)
        if (!name.trimmed().isEmpty()) kept.append(name);
    shell::sortByText(kept);
    return platform::text::rewriteLines(path(), kept);
}

}  // namespace archive
