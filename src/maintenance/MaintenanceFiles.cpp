#include "maintenance/MaintenanceFiles.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/CopyFolder.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/RefusedLines.h"
#include "shell/StartupFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace maintenance {

using platform::Fault;
using platform::failure;

platform::Result<QString> keepBackup(const platform::WorkFolder& folder, const QString& path,
                                     const platform::Clock& clock, qint64 most) {
    // The file itself, never what a link planted at its name points to, copied into the backup folder itself,
    // never into a folder a link planted in its place points to: the backup folder is the installation's, read by
    // every account of it.
    QFile source(path);
    if (auto opened = platform::openForReading(source); !opened.ok())
        return opened.fault() == Fault::FileMissing ? platform::Result<QString>(QString()) : opened.error();
    const auto bytes = platform::readToEnd(source, most);
    if (!bytes.ok()) return bytes.error();
    struct stat copied {};
    const platform::FileMode mode = ::fstat(source.handle(), &copied) == 0 ? platform::FileMode::of(copied) : platform::FileMode{};
    auto backupFolder = platform::CopyFolder::open(folder.find(files::kBackupFolder));
    if (!backupFolder.ok()) return backupFolder.error();
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + clock.now().toString(QStringLiteral("_dd-MM-yyyy_hh_mm_ss"));
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    return backupFolder.value().write(backupFolder.value().freeName(stem, suffix), bytes.value(), mode);
}

platform::Status replaceByImport(const platform::WorkFolder& folder, const QString& path, const QStringList& lines,
                                 const platform::Clock& clock, qint64 most) {
    platform::WriterLock lock;
    if (auto taken = lock.take(folder.root()); !taken.ok()) return taken;
    // Refused before the copy: no backup is kept of a change not made.
    if (auto may = platform::replaceable(path); !may.ok()) return may;
    if (auto kept = keepBackup(folder, path, clock, most); !kept.ok()) return kept.error();
    return platform::text::rewriteLines(path, lines);
}

namespace {

constexpr int kReadBound = 99;
constexpr int kOldFormKept = 50;  // columns 13 to 62 of an old-form line

// Whether the line is in the old deadline form ("," in column 18, the type name from column 19), to be converted.
// A line already in the current form has its "," in column 19: so has every line a conversion keeps (the line is
// dropped otherwise), so a damaged line with a "," in column 18 converts once, and the next read leaves it.
bool oldForm(const QString& line) { return line[17] == u',' && (line.size() < 19 || line[18] != u','); }

// The line as a record, or an empty text when it is none. `converted` tells that it was in the old form, `cut` that
// the conversion shortened it.
QString asRecord(QString line, bool& converted, bool& cut) {
    converted = cut = false;
    if (line.size() < 18 || line[4] != u',' || line[11] != u',') return {};
    if (oldForm(line)) {
        const QString tail = line.mid(12);
        converted = true;
        cut = tail.trimmed().size() > tail.left(kOldFormKept).trimmed().size();
        line = line.left(12) + u'0' + tail.left(kOldFormKept).trimmed();
    }
    if (line.size() < 19 || line[18] != u',') return {};
    if (line.mid(0, 4).trimmed().size() < 4 || line.mid(5, 6).trimmed().size() < 6 ||
        line.mid(12, 6).trimmed().size() < 5)
        return {};
    return line;
}

}  // namespace

namespace {

// Lines a scan leaves out: the first few, to be told, and how many in all. A file of bad lines costs no memory for
// each of them.
struct LeftOut {
    QStringList first;
    qsizetype count = 0;
    void add(const QString& line) {
        if (++count <= shell::RefusedLines::kShown) first.append(line);
    }
    bool isEmpty() const { return count == 0; }
};

// scadenze.txt as read now and what its clean-up would write.
struct DeadlineScan {
    bool opened = false;
    QStringList kept;
    LeftOut dropped, refused;
    bool anyCut = false, anyConverted = false;
    bool rewrite = false;  // the file differs from the kept lines
};

platform::Result<DeadlineScan> scanDeadlines(const QString& path) {
    DeadlineScan scan;
    platform::TextReader reader;
    const platform::Status open =
        QFileInfo::exists(path) ? reader.open(path, files::kDeadlinesLargestFile) : platform::Status(platform::failure(platform::Fault::FileMissing, path));
    scan.opened = open.ok();
    if (scan.opened) {
        for (QString piece = reader.readLineLimited(kReadBound); !piece.isEmpty();
             piece = reader.readLineLimited(kReadBound)) {
            const bool whole = piece.endsWith(u'\n');
            if (whole) piece.chop(1);
            if (!whole && !reader.atEnd()) scan.anyCut = true;  // a line longer than the bound is split
            bool converted = false, cut = false;
            const QString record = asRecord(piece, converted, cut);
            if (record.isEmpty()) {
                if (!piece.isEmpty()) scan.dropped.add(piece);
                continue;
            }
            bool isNumber = false;
            const int vehicle = record.mid(0, 4).trimmed().toInt(&isNumber);
            if (!isNumber || vehicle == 0) {
                scan.refused.add(piece);
                scan.dropped.add(piece);
                continue;
            }
            scan.anyCut = scan.anyCut || cut;
            scan.anyConverted = scan.anyConverted || converted;
            scan.kept.append(record);
        }
        // A file read in part is never rewritten with the lines read: those past the error would be lost.
        // Nor is a piece that the error cut told as a line to drop: the lines are told once the whole file is read.
        if (!reader.status().ok()) return reader.status().error();
    } else if (open.fault() != platform::Fault::FileMissing) {
        return open.error();
    }
    shell::sortByText(scan.kept);

    const QByteArray wanted = platform::text::toDisk(scan.kept.isEmpty() ? QString() : scan.kept.join(u'\n') + u'\n');
    QByteArray current;
    if (scan.opened) {
        QFile f(path);
        if (platform::openForReading(f).ok()) {
            auto read = platform::readToEnd(f, files::kDeadlinesLargestFile);
            if (!read.ok()) return read.error();
            current = read.value();
        }
    }
    scan.rewrite = !scan.opened || current != wanted;
    return scan;
}

// Writes the kept lines over scadenze.txt; a rewrite that drops, cuts or converts a line keeps the file as it stood
// in the backup folder first, and is logged.
void cleanUp(const platform::WorkFolder& folder, const QString& path, const DeadlineScan& scan,
             const shell::EventLog& log, const platform::Clock& clock) {
    // A file this account may not write keeps its lines as they are, and no copy is kept of a change not made.
    if (auto may = platform::replaceable(path); !may.ok()) {
        log.logEvent(shell::EventLog::Errors, QStringLiteral("%1 non riscritto: %2").arg(files::kDeadlines, may.error().detail));
        return;
    }
    if (!scan.dropped.isEmpty() || scan.anyCut || scan.anyConverted) {
        auto backup = keepBackup(folder, path, clock, files::kDeadlinesLargestFile);
        if (!backup.ok()) {
            log.logEvent(shell::EventLog::Errors, QStringLiteral("%1 non riscritto: %2").arg(files::kDeadlines, backup.error().detail));
            return;
        }
        shell::RefusedLines told(log, shell::EventLog::DataChanges,
                                 QStringLiteral("Riga tolta da %1 (copia in %2)").arg(files::kDeadlines, backup.value()));
        for (const QString& line : scan.dropped.first) told.refuse(line);
        told.refuseUntold(scan.dropped.count - scan.dropped.first.size());
        told.end();
        if (scan.anyCut)
            log.logEvent(shell::EventLog::DataChanges,
                         QStringLiteral("Righe accorciate in %1 (copia in %2)").arg(files::kDeadlines, backup.value()));
        if (scan.anyConverted)
            log.logEvent(shell::EventLog::DataChanges,
                         QStringLiteral("Righe convertite alla forma attuale in %1 (copia in %2)").arg(files::kDeadlines, backup.value()));
    }
    if (auto st = platform::text::rewrite(path, scan.kept.isEmpty() ? QString() : scan.kept.join(u'\n') + u'\n'); !st.ok())
        log.logEvent(shell::EventLog::Errors, QStringLiteral("%1 non riscritto: %2").arg(files::kDeadlines, st.error().detail));
}

}  // namespace

platform::Result<QStringList> readMaintenanceDeadlines(const platform::WorkFolder& folder, const shell::EventLog& log,
                                     const platform::Clock& clock,
                                     const std::function<void(const QString& line)>& rejected,
                                     const std::function<void(qsizetype more)>& moreRejected) {
    // A few boxes and a count: a file of bad lines asks no click for each.
    const auto tellRefused = [&](const LeftOut& refused) {
        if (rejected)
            for (const QString& piece : refused.first) rejected(piece);
        if (moreRejected && refused.count > refused.first.size()) moreRejected(refused.count - refused.first.size());
    };
    const QString path = folder.find(files::kDeadlines);
    auto scanned = scanDeadlines(path);
    if (scanned.ok() && scanned.value().rewrite) {
        // The clean-up rewrites the file: under the writer lock, from the file as it is then, so that a deadline
        // another station added since the first read is not dropped. Without the lock the file stays as it is.
        platform::WriterLock lock;
        if (auto taken = lock.take(folder.root()); !taken.ok()) {
            log.logEvent(shell::EventLog::Errors, QStringLiteral("%1 non riscritto: %2").arg(files::kDeadlines, taken.error().detail));
        } else {
            scanned = scanDeadlines(path);
            if (scanned.ok() && scanned.value().rewrite) {
                tellRefused(scanned.value().refused);
                cleanUp(folder, path, scanned.value(), log, clock);
                return scanned.value().kept;
            }
        }
    }
    if (!scanned.ok()) {
        // An existing file we cannot read (a link planted at its name, say) is never replaced by an empty one.
        log.logEvent(shell::EventLog::Errors,
                     QStringLiteral("Impossibile leggere %1: %2").arg(files::kDeadlines, scanned.error().detail));
        return scanned.error();
    }
    tellRefused(scanned.value().refused);
    return scanned.value().kept;
}

}  // namespace maintenance
