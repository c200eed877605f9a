#include "archive/RegistryFile.h"

#include "platform/AtomicFile.h"
#include "platform/CopyFolder.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/StartupFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace archive {

using platform::Fault;
using platform::failure;

namespace {

const char* fileName(RegistryKind k) { return k == RegistryKind::Drivers ? "auti.txt" : "auto.txt"; }
const char* legacyName(RegistryKind k) { return k == RegistryKind::Drivers ? "autisti.txt" : "automezzi.txt"; }
const char* backupFolder(RegistryKind k) { return k == RegistryKind::Drivers ? "BKAuti" : "BKAuto"; }
const char* backupPrefix(RegistryKind k) { return k == RegistryKind::Drivers ? "BKAUTI" : "BKAUTO"; }

// An entry of the registry holds its number alone while active; a line marked replaced may share its number with
// others, and a line that is no registry line holds none.
QString keyOf(const QString& line) {
    const auto parsed = RegistryLine::parse(line);
    return parsed.ok() && !parsed.value().replaced() ? parsed.value().code() : QString();
}

// A new entry whose number another station took: the number after the highest any entry holds, or the lowest free
// one when that passes 9999 (its tag too, when the tag was its number).
QString renumbered(const QString& line, const QSet<QString>& held) {
    int highest = 0;
    for (const QString& k : held) highest = std::max(highest, k.toInt());
    int free = highest + 1;
    for (int n = 1; free > RegistryLine::kMaxNumber && n <= RegistryLine::kMaxNumber; ++n)
        if (!held.contains(fourDigits(n))) free = n;
    if (free > RegistryLine::kMaxNumber) return QString();
    RegistryLine entry = RegistryLine::parse(line).value();
    if (entry.tag == entry.number) entry.tag = free;
    entry.number = free;
    return entry.format();
}

// The grid writes a line again in its own way (name and group trimmed and padded again, extra columns dropped):
// a row that is how the grid writes the line it was loaded from is that line, unchanged by the window.
QStringList asRead(const QStringList& base, QStringList rows) {
    for (qsizetype i = 0; i < base.size() && i < rows.size(); ++i)
        if (const auto entry = RegistryLine::parse(base[i]); entry.ok() &&
            planRegistrySave({RegistryRow::fromLine(entry.value())}).registryLines.value(0) == rows[i])
            rows[i] = base[i];
    return rows;
}

QByteArray diskBytes(const QStringList& lines) {
    QByteArray b;
    for (const QString& l : lines) b += platform::text::toDisk(l) + "\r\n";
    return b;
}

}  // namespace

RegistryFile::RegistryFile(const platform::WorkFolder& folder, RegistryKind kind) : m_folder(folder), m_kind(kind) {}

QString RegistryFile::path() const { return m_folder.find(QLatin1String(fileName(m_kind))); }

RegistryFile::Rows RegistryFile::loadRows() const {
    Rows out;
    platform::TextReader reader;
    if (auto opened = reader.open(path(), kLargestFile); !opened.ok()) {
        if (opened.fault() != platform::Fault::FileMissing) out.read = opened;
        return out;
    }
    QStringList lines;
    QString line;
    while (reader.readLine(line)) {
        if (line.size() < RegistryLine::kLength) continue;
        if (RegistryLine::parse(line).ok())
            lines.append(line);
        else
            out.badLines.append(line);
    }
    if (!reader.status().ok()) return Rows{{}, {}, {}, reader.status()};
    shell::sortByText(lines);
    for (const QString& l : lines) out.rows.append(RegistryRow::fromLine(RegistryLine::parse(l).value()));
    out.lines = lines;
    return out;
}

platform::Result<QStringList> RegistryFile::fileLines() const {
    const QString p = path();
    if (!QFileInfo::exists(p)) return QStringList();
    return platform::text::readLines(p, kLargestFile);
}

platform::Result<QStringList> RegistryFile::readList() const {
    auto lines = fileLines();
    if (lines.ok()) shell::sortByText(lines.value());
    return lines;
}

platform::Status RegistryFile::appendLine(const QString& line) const { return platform::text::appendLine(path(), line); }

platform::Result<RegistryFile::Saved> RegistryFile::save(const QStringList& base, const QStringList& rows,
                                                        const QStringList& refused,
                                                        const platform::Clock& clock) const {
    platform::WriterLock lock;
    if (auto taken = lock.take(m_folder.root()); !taken.ok()) return taken.error();
    // What the file holds now, with what other stations saved since the window read it: the change goes onto it.
    auto theirs = fileLines();
    if (!theirs.ok()) return theirs.error();
    // The lines the load refused are left out of the grid, and so out of the registry the window saves.
    QStringList read = base, mine = asRead(base, rows.mid(0, base.size()));
    while (mine.size() < base.size()) mine << QString();
    read += refused;
    for (qsizetype i = 0; i < refused.size(); ++i) mine << QString();
    mine += rows.mid(base.size());
    const platform::KeyedMerge merged = platform::mergeEntries(read, mine, theirs.value(), keyOf, renumbered);
    Saved saved;
    for (const QString& line : merged.lines)
        if (!line.trimmed().isEmpty()) saved.lines << line;
    shell::sortByText(saved.lines);
    // The older program's copy follows the registry as saved: number, name in 40 characters, group.
    QStringList legacy;
    for (const QString& line : saved.lines)
        if (const auto entry = RegistryLine::parse(line); entry.ok())
            legacy << entry.value().code() + u' ' + entry.value().name + entry.value().trimmedGroup();
    for (const QString& key : merged.conflicts) saved.conflicts << key.left(4);
    saved.conflicts.removeDuplicates();
    for (const auto& [given, taken] : merged.rekeyed) saved.renumbered.append({given, taken});
    const QString legacyPath = m_folder.find(QLatin1String(legacyName(m_kind)));
    const QByteArray registryBytes = diskBytes(saved.lines), legacyBytes = diskBytes(legacy);
    // Past its bound a file would be refused by every later load: neither is written.
    for (const auto& [file, bytes] : {std::pair{path(), &registryBytes}, {legacyPath, &legacyBytes}})
        if (auto fits = platform::fitsBound(file, bytes->size(), kLargestFile); !fits.ok()) return fits.error();
    if (auto kept = backup(theirs.value(), clock); !kept.ok()) return kept.error();
    // Both files or neither: the older program's copy must never disagree with the registry.
    if (auto st = platform::rewriteTogether({{path(), registryBytes}, {legacyPath, legacyBytes}}); !st.ok())
        return st.error();
    return saved;
}

platform::Status RegistryFile::replace(const QStringList& lines, const platform::Clock& clock) const {
    platform::WriterLock lock;
    if (auto taken = lock.take(m_folder.root()); !taken.ok()) return taken.error();
    // The backup keeps the file as it is when it is replaced, with whatever another station saved until then.
    const QString p = path();
    if (QFileInfo::exists(p)) {
        auto current = platform::text::readLines(p, kLargestFile);
        if (!current.ok()) return current.error();
        if (current.value() == lines) return platform::success();  // the same registry: nothing to keep or write
        if (auto may = platform::replaceable(p); !may.ok()) return may;
        if (auto kept = backup(current.value(), clock); !kept.ok()) return kept.error();
    }
    return platform::text::rewriteLines(p, lines);
}

platform::Result<QString> RegistryFile::backupNow(const platform::Clock& clock) const {
    platform::WriterLock lock;
    if (auto taken = lock.take(m_folder.root()); !taken.ok()) return taken.error();
    auto current = fileLines();
    if (!current.ok()) return current.error();
    return backup(current.value(), clock);
}

platform::Result<QString> RegistryFile::backup(const QStringList& list, const platform::Clock& clock) const {
    // Made in the backup folder itself, never in one that a link planted in its place leads to.
    auto folder = platform::CopyFolder::open(m_folder.find(QLatin1String(backupFolder(m_kind))));
    if (!folder.ok()) return folder.error();
    const QString stem = QLatin1String(backupPrefix(m_kind)) + clock.now().toString(QStringLiteral("dd-MM-yyyy_hh_mm_ss"));
    QByteArray bytes;
    for (const QString& l : list) bytes += platform::text::toDisk(l) + "\r\n";
    return folder.value().write(folder.value().freeName(stem, QStringLiteral(".txt")), bytes, platform::FileMode::at(path()));
}

}  // namespace archive
