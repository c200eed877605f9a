/*
 * Removes exported records from the archive by putting a file of the kept records in its place,
 * once the user has agreed. confirmExportDeletion() asks, calls replaceArchive() and reports the
 * outcome; replaceArchive() checks the kept file, prepares a backup path and swaps the files under
 * a change journal. The caller supplies the archive's mark and the kept file's expected size, so
 * both must be taken before the question is shown. isArchiveFile() is a separate test of whether a
 * path names one of the archive files.
 */
#include "reports/ExportDeletion.h"

#include "archive/ArchiveFiles.h"
#include "platform/ChangeJournal.h"
#include "platform/CopyFolder.h"
#include "reports/KeptArchive.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>


namespace reports {

namespace {

constexpr int kAskCaption = 225, kAsk = 224, kLogText = 226, kDone = 227, kErrorCaption = 3;

const char* const kNotReplaced = "L'archivio storico non e' stato modificato: la cancellazione non e' riuscita.";
const char* const kChangedMeanwhile =
    "%1 e' stato ridotto o sostituito mentre si attendeva la risposta: ripetere l'esportazione.";

// Resolves links in the folder part only, so the file itself need not exist. A folder that does
// not exist has no canonical path; its cleaned absolute path is compared instead.
QString canonicalFolder(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absolutePath()) : canonical;
}

}  // namespace

bool isArchiveFile(const platform::WorkFolder& folder, const QString& path) {
    namespace f = archive::files;
    const QStringList names{f::kCumulative, f::kLastBatch, f::kSafetyCopy, f::kUid, f::kExtended, f::kExtendedCopy,
                            kKeptArchiveName};
    const QFileInfo target(path);
    // The last component is dropped by canonicalFolder(), so "/x" stands for a file in the root;
    // passing the root alone would compare its parent.
    const bool inWorkFolder = canonicalFolder(path) == canonicalFolder(folder.root() + QStringLiteral("/x"));
    for (const QString& name : names) {
        if (inWorkFolder && target.fileName().compare(name, Qt::CaseInsensitive) == 0) return true;
        // Another name for the same file (a link) is the same file.
        const QString archive = QFileInfo(folder.find(name)).canonicalFilePath();
        // A missing file has an empty canonical path, so without the emptiness test a missing
        // archive would match any target that does not exist yet.
        if (!archive.isEmpty() && archive == target.canonicalFilePath()) return true;
    }
    return false;
}

platform::Result<QString> replaceArchive(const platform::WorkFolder& folder, const QDateTime& now,
                                         const platform::AppendedFileMark& archive, const QString& keptPath,
                                         qint64 keptBytes, const ArchiveBackup& backup) {
    using platform::Fault;
    using platform::failure;
    const QFileInfo kept(keptPath);
    // Checked before the backup folder or the journal is touched: a kept file of another size than
    // the caller counted must not replace the archive.
    if (!kept.exists() || kept.size() != keptBytes)
        return failure(Fault::ReadFailed, keptPath + QStringLiteral(": mancante o incompleto"));

    // The copy goes into the backup folder itself, never into one that a link planted in its place leads to.
    auto backupFolder = platform::CopyFolder::open(folder.find(backup.folder));
    if (!backupFolder.ok()) return backupFolder.error();
    const QString backupPath =
        backupFolder.value().path() + QLatin1Char('/') +
        backupFolder.value().freeName(backup.prefix + now.toString(QStringLiteral("dd-MM-yyyy_hh_mm_ss")), QStringLiteral(".sav"));
    // The backup and the new archive are one change: a kill before the backup is whole leaves neither (the
    // backup goes at the next start); from then on the backup stays, with the archive old or new.
    platform::ChangeJournal journal(folder.root(), QFileInfo(archive.path).fileName());
    auto noted = journal.begin();
    // The backup's path is noted before the replacement is started, so the journal knows the file
    // before it can exist.
    if (noted.ok()) noted = journal.keeping(backupPath);
    if (!noted.ok()) return noted.error();
    // The journal's decision is handed over as a callback, to be taken within the replacement and
    // not before or after it.
    const auto replaced = platform::replaceAppendedFile(archive, keptPath, backupPath, [&journal] { return journal.decide(); },
                                                        backupFolder.value().fd());
    if (!replaced.ok()) {
        journal.undo();
        return replaced.error();
    }
    journal.finish();
    return backupPath;
}

bool confirmExportDeletion(ReportRun& run, const platform::AppendedFileMark& archive, const QString& keptPath,
                          qint64 keptBytes) {
    const shell::Services& services = run.env.services;
    const int answer =
        services.dialogs.messageBox(run.message(kAsk), run.message(kAskCaption), platform::Dialogs::YesNo, platform::Dialogs::Question);
    if (answer != platform::Dialogs::Yes) return false;  // the archive keeps every record; vireo.tmp stays
    const auto replaced = replaceArchive(services.folder, services.clock.now(), archive, keptPath, keptBytes);
    if (!replaced.ok()) {
        services.log.logEvent(shell::EventLog::Errors, replaced.error().detail);
        // A refusal is shown as an archive changed during the wait, with its file name; other
        // faults show their own detail. The log gets the original detail in both cases.
        const QString why = replaced.error().fault == platform::Fault::Refused
                                ? QString::fromLatin1(kChangedMeanwhile).arg(QFileInfo(run.archivePath).fileName())
                                : replaced.error().detail;
        services.dialogs.messageBox(QString::fromLatin1(kNotReplaced) + QLatin1Char('\n') + why,
                                    run.message(kErrorCaption), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return false;
    }
    services.log.logEvent(shell::EventLog::DataChanges, run.message(kLogText) + run.request.exportFile);
    run.env.services.beeper.beep();
    services.dialogs.showMessage(run.message(kDone));
    return true;
}

}  // namespace reports
