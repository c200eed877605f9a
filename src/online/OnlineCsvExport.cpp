#include "online/OnlineCsvExport.h"

#include "platform/AppendFile.h"
#include "platform/ChangeJournal.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"
#include "tanks/ProbeHistory.h"

#include <QtCore/QFile>

namespace online {

namespace {

constexpr int kLineLimit = 249;  // the reply lines are read as the downloads store them: 249 characters at most
// VIREO.CSV gets its lines a block at a time, each noted on the journal as the length it makes the file before it goes
// in: a start after a kill cuts back only what this export could have written, never lines a later export stored.
constexpr qsizetype kBlock = 64 * 1024;

}  // namespace

CsvExportOptions OnlineCsvExport::mainProgram(const QString& message729, platform::Dialogs& dialogs) {
    CsvExportOptions o;
    o.warningText = message729;
    o.warn = [&dialogs](const QString& text) {
        dialogs.messageBox(text, QString(), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
    };
    return o;
}

int OnlineCsvExport::run(const CsvExportOptions& options) {
    const auto& log = m_services.log;
    // A file failure keeps the stored replies for the next export, which gives their lines once: logged and told.
    const auto failed = [this, &log](const QString& text) {
        const QString kept = text + QStringLiteral("\n") + kInput + QStringLiteral(" conservato per la prossima esportazione.");
        log.logEvent(shell::EventLog::Errors, kept);
        shell::tell(m_services, kept);
    };
    const QString inputPath = m_services.folder.find(kInput);
    const QString outputPath = m_services.folder.find(kOutput);
    // The lines going to VIREO.CSV and the removal of the replies file are one change: a kill before it is decided
    // takes the lines back out and gives the file back, one after it keeps both, so each reply is exported once.
    platform::ChangeJournal journal(m_services.folder.root(), QStringLiteral("Esportazione VIREO.CSV"));
    platform::Status ready = journal.begin();
    qint64 length = 0;  // what VIREO.CSV holds, as this export wrote it
    if (ready.ok()) {
        if (const auto start = journal.appending(outputPath); !start.ok()) ready = start.error();
        // The open may first end a last line cut short.
        else ready = journal.growing(outputPath, start.value().size + 2);
    }
    QFile out(outputPath);
    if (ready.ok()) ready = platform::openForAppend(out);
    if (!ready.ok()) {
        journal.undo();
        failed(QStringLiteral("Impossibile scrivere il file ") + platform::namingFile(outputPath, ready.error()).detail);
        return 0;
    }
    length = out.size();
    platform::TextReader reader;
    const bool stored = QFile::exists(inputPath);
    const platform::Status opened = stored ? reader.open(inputPath, kLargestInput) : platform::success();
    if (!stored || !opened.ok()) {
        // Nothing to export: VIREO.CSV stays as the open left it (made when missing). An input that cannot be read
        // (or is larger than any run of downloads stores) stays as it is, told.
        out.close();
        journal.finish();
        if (!opened.ok()) failed(platform::unreadMessage(opened.error()));
        return 0;
    }

    std::array<qint64, 100> lastTotal{};
    int resets = 0;
    QString pumps;
    int written = 0;
    bool writeFailed = false;
    QString noteFailure;
    QByteArray block;
    const auto writeBlock = [&] {
        if (block.isEmpty() || writeFailed) return;
        const qint64 after = length + block.size();
        // Its readers take VIREO.CSV only within its bound: lines past it would be stored where none reads them.
        if (after > tanks::probe::kLargestFile) {
            writeFailed = true;
            noteFailure = platform::openedName(out) +
                          QStringLiteral(": file troppo grande (%1 byte con le nuove righe, al massimo %2), nulla aggiunto")
                              .arg(after)
                              .arg(tanks::probe::kLargestFile);
        } else if (const auto noted = journal.growing(outputPath, after); !noted.ok()) {
            writeFailed = true;
            noteFailure = noted.error().detail;
        } else if (out.write(block) != block.size() || !out.flush()) {
            // Handed to the system at once: what the file holds is what the journal noted.
            writeFailed = true;
        }
        length = after;
        block.clear();
    };
    for (;;) {
        const QString read = reader.readLineLimited(kLineLimit);
        if (read.isEmpty()) break;
        const OnlineRecordLine line(platform::cp1252::encode(read));
        const auto converted = toVireoCsvLine(line, options.rules);
        if (!converted.ok()) {
            log.logEvent(shell::EventLog::Errors, converted.error().detail);
            continue;
        }
        if (!converted.value()) continue;
        const VireoCsvLine& csv = *converted.value();
        // Pumps beyond the per-pump table are written without the check.
        if (csv.pump <= 99) {
            if (double(lastTotal[csv.pump]) > csv.meterTotal && csv.meterTotal < 1500.0 &&
                csv.driver + csv.vehicle > 0) {
                ++resets;
                const QString entry = QStringLiteral(" %1").arg(csv.pump);
                if (!(pumps + QLatin1Char(' ')).contains(entry + QLatin1Char(' '))) pumps += entry;
            }
            lastTotal[csv.pump] = qint64(csv.meterTotal);
        }
        block += csv.format() + "\r\n";
        if (block.size() >= kBlock) writeBlock();
        ++written;
    }
    writeBlock();
    const QString writeError = !noteFailure.isEmpty() ? noteFailure
                               : writeFailed ? platform::openedName(out) + QStringLiteral(": ") + out.errorString()
                                             : QString();
    const platform::Status synced = platform::flushToDisk(out);
    out.close();

    // Lines that went out of a run that does not end whole come back out (the kept file gives them again).
    const auto takenBack = [&journal] {
        const auto undone = journal.undo();
        return undone.ok() ? QString() : QStringLiteral("\n") + undone.error().detail;
    };
    if (!reader.status().ok()) {
        // Part of the file is not exported as the whole of it.
        const QString unread = platform::unreadMessage(reader.status().error());
        failed(unread + takenBack());
        return 0;
    }
    if (!writeError.isEmpty() || !synced.ok()) {
        const QString why = writeError.isEmpty() ? synced.error().detail : writeError;
        failed(QStringLiteral("Impossibile scrivere il file ") + why + takenBack());
        return 0;
    }
    // Left in place, its lines would go out a second time with the next export: kept by the change until it is
    // decided, then let go.
    platform::Status removed = journal.keeping(inputPath);
    QFile input(inputPath);
    if (removed.ok() && !input.remove())
        removed = platform::failure(platform::Fault::WriteFailed, inputPath + QStringLiteral(": non cancellato (") +
                                                                     input.errorString() + QLatin1Char(')'));
    if (removed.ok()) removed = journal.decide();
    if (!removed.ok()) {
        failed(removed.error().detail + takenBack());
        return 0;
    }
    if (const auto finished = journal.finish(); !finished.ok()) log.logEvent(shell::EventLog::Errors, finished.error().detail);
    if (resets > 0 && options.warn)
        options.warn(QStringLiteral("(%1) P:").arg(resets) + pumps + QLatin1Char(' ') + options.warningText);
    return written;
}

}  // namespace online
