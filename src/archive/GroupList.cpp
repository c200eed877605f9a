#include "archive/GroupList.h"

#include "platform/SharedFileEdit.h"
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

namespace {

// The names as the editor shows them: sorted, without blank names and without a name equal to the one before it.
QStringList tidy(QStringList names) {
    shell::sortByText(names);
    QStringList out;
    for (const QString& name : names) {
        if (name.trimmed().isEmpty() || (!out.isEmpty() && out.last() == name)) continue;
        out.append(name);
    }
    return out;
}

}  // namespace

platform::Result<QStringList> GroupList::load() const {
    auto read = readNames();
    if (read.fault() == platform::Fault::FileMissing) return QStringList();
    if (!read.ok()) return read.error();
    return tidy(read.value());
}

platform::Result<GroupList::Saved> GroupList::save(const QStringList& base, const QStringList& names) const {
    // A name is its own key: a renamed row is that name moved, never a second one beside it.
    const auto keyOf = [](const QString& line) { return line.trimmed().isEmpty() ? QString() : line; };
    Saved out;
    auto saved = platform::editLinesUnderLock(m_folder.root(), path(), [&](QStringList& lines) -> platform::Result<bool> {
        const platform::KeyedMerge merged = platform::mergeEntries(base, names, lines, keyOf);
        out.conflicts = merged.conflicts;
        if (!merged.changed) return false;
        lines = tidy(merged.lines);
        return true;
    }, kLargestFile);
    if (!saved.ok()) return saved.error();
    out.names = tidy(saved.value());
    return out;
}

}  // namespace archive
