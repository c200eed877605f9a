#include "archive/RegistryFile.h"

#include "platform/AtomicFile.h"
#include "platform/CopyFolder.h"
#include "platform/TextFile.h"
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

}  // namespace

RegistryFile::RegistryFile(const platform::WorkFolder& folder, RegistryKind kind) : m_folder(folder), m_kind(kind) {}

QString RegistryFile::path() const { return m_folder.find(QLatin1String(fileName(m_kind))); }

RegistryFile::Rows RegistryFile::loadRows() const {
    Rows out;
    platform::TextReader reader;
    if (auto opened = reader.open(path()); !opened.ok()) {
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
    if (!reader.status().ok()) return Rows{{}, {}, reader.status()};
    shell::sortByText(lines);
    for (const QString& l : lines) out.rows.append(RegistryRow::fromLine(RegistryLine::parse(l).value()));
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

platform::Status RegistryFile::save(const QStringList& registryLines, const QStringList& legacyLines) const {
    // Both files or neither: the older program's copy must never disagree with the registry.
    const auto bytes = [](const QStringList& lines) {
        QByteArray b;
        for (const QString& l : lines) b += platform::text::toDisk(l) + "\r\n";
        return b;
    };
    return platform::rewriteTogether({{path(), bytes(registryLines)},
                                      {m_folder.find(QLatin1String(legacyName(m_kind))), bytes(legacyLines)}});
}

platform::Status RegistryFile::replace(const QStringList& lines, const platform::Clock& clock) const {
    const QString p = path();
    if (QFileInfo::exists(p)) {
        auto current = platform::text::readLines(p, kLargestFile);
        if (!current.ok()) return current.error();
        if (current.value() == lines) return platform::success();  // the same registry: nothing to keep or write
        if (auto kept = backup(current.value(), clock); !kept.ok()) return kept.error();
    }
    return platform::text::rewriteLines(p, lines);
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
