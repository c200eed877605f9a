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

// The lines of a registry as entries for the merge, each carrying its key in front ("<key length>:<key><line>"):
// an active line is its number, a second active line of one number (a duplicate the window warns of) its number
// and its place among them, a line marked replaced its number and whole text (several may share a number). Every
// key begins with the four-digit number. A line that is no registry line has no key and is left as it is.
QString keyedLine(const QString& key, const QString& line) { return QString::number(key.size()) + u':' + key + line; }

QString keyOf(const QString& keyed) {
    const qsizetype colon = keyed.indexOf(u':');
    return keyed.mid(colon + 1, keyed.left(colon).toInt());
}

QString lineOf(const QString& keyed) {
    const qsizetype colon = keyed.indexOf(u':');
    return keyed.mid(colon + 1 + keyed.left(colon).toInt());
}

QStringList keyed(QStringList lines) {
    shell::sortByText(lines);
    QHash<QString, int> active;
    QStringList out;
    for (const QString& line : lines) {
        const auto parsed = RegistryLine::parse(line);
        if (!parsed.ok()) {
            out << keyedLine(QString(), line);
            continue;
        }
        const QString number = parsed.value().code();
        if (parsed.value().replaced()) {
            out << keyedLine(number + u'X' + line, line);
        } else {
            const int place = ++active[number];
            out << keyedLine(place == 1 ? number : number + u'#' + QString::number(place), line);
        }
    }
    return out;
}

// A new entry whose number is taken: the number after the highest in use, or the lowest free one past 9999.
QString renumbered(const QString& keyedEntry, const QStringList& keyedLines) {
    QSet<int> used;
    int highest = 0;
    for (const QString& k : keyedLines) {
        const int n = RegistryLine::numberOf(lineOf(k));
        used.insert(n);
        highest = std::max(highest, n);
    }
    int free = highest + 1;
    for (int n = 1; free > RegistryLine::kMaxNumber && n <= RegistryLine::kMaxNumber; ++n)
        if (!used.contains(n)) free = n;
    if (free > RegistryLine::kMaxNumber) return QString();
    RegistryLine entry = RegistryLine::parse(lineOf(keyedEntry)).value();
    if (entry.tag == entry.number) entry.tag = free;
    entry.number = free;
    return keyedLine(entry.code(), entry.format());
}

// The grid writes a line again in its own way (name and group trimmed and padded again, extra columns dropped):
// a line of `mine` that is how the grid writes a line of `base` is that line, unchanged by the window.
QStringList asRead(const QStringList& base, QStringList mine) {
    QHash<QString, QString> read;
    for (const QString& line : base)
        if (const auto entry = RegistryLine::parse(line); entry.ok())
            read.insert(planRegistrySave({RegistryRow::fromLine(entry.value())}).registryLines.value(0), line);
    for (QString& line : mine) line = read.value(line, line);
    return mine;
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

platform::Result<RegistryFile::Saved> RegistryFile::save(const QStringList& base, const QStringList& mine,
                                                        const platform::Clock& clock) const {
    platform::WriterLock lock;
    if (auto taken = lock.take(m_folder.root()); !taken.ok()) return taken.error();
    // What the file holds now, with what other stations saved since the window read it: the change goes onto it.
    auto theirs = fileLines();
    if (!theirs.ok()) return theirs.error();
    if (auto kept = backup(theirs.value(), clock); !kept.ok()) return kept.error();
    const platform::KeyedMerge merged =
        platform::mergeKeyedLines(keyed(base), keyed(asRead(base, mine)), keyed(theirs.value()), keyOf, renumbered);
    Saved saved;
    QStringList legacy;
    for (const QString& k : merged.lines) {
        const QString line = lineOf(k);
        if (line.trimmed().isEmpty()) continue;
        saved.lines << line;
    }
    shell::sortByText(saved.lines);
    // The older program's copy follows the registry as saved: number, name in 40 characters, group.
    for (const QString& line : saved.lines)
        if (const auto entry = RegistryLine::parse(line); entry.ok())
            legacy << entry.value().code() + u' ' + entry.value().name + entry.value().trimmedGroup();
    for (const QString& key : merged.conflicts) saved.conflicts << key.left(4);
    saved.conflicts.removeDuplicates();
    for (const auto& [given, taken] : merged.rekeyed) saved.renumbered.append({given.left(4), taken.left(4)});
    // Both files or neither: the older program's copy must never disagree with the registry.
    if (auto st = platform::rewriteTogether({{path(), diskBytes(saved.lines)},
                                             {m_folder.find(QLatin1String(legacyName(m_kind))), diskBytes(legacy)}});
        !st.ok())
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
