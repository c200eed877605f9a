#include "archive/RecordImport.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/ArchiveWriter.h"
#include "archive/RecordReader.h"

#include <QtCore/QFileInfo>

namespace archive {

namespace {
constexpr int kNotFound = 96;      // " non trovato!"
constexpr int kBadLine = 97;       // the format error, followed by the line
constexpr int kDone = 98;          // "Importazione terminata. ..."
constexpr int kCannotOpen = 256;   // "Impossibile aprire un file di scarico dati!"
constexpr int kErrorCaption = 3;   // "Errore"
}  // namespace

void RecordImport::run() {
    const QString path = m_services.dialogs.openFileName(QString(), QStringLiteral("."), QLatin1String(kFilter));
    if (path.isEmpty()) return;
    importFile(path);
}

bool RecordImport::importFile(const QString& path) {
    auto& dialogs = m_services.dialogs;
    RecordReader source;
    if (!source.open(path).ok()) {
        dialogs.showMessage(path + m_messages.text(kNotFound));
        return false;
    }
    // VIREO.ULT and VIREO.SAV take the file together, also across a kill: a start takes back a half import.
    platform::ChangeJournal journal(m_services.folder.root(), QStringLiteral("Importazione ") + QFileInfo(path).fileName());
    ArchiveWriter archive(m_services.folder);
    archive.setJournal(&journal);
    auto opened = journal.begin();
    if (opened.ok()) opened = archive.open(ArchiveWriter::LastBatch | ArchiveWriter::Cumulative);
    if (auto st = opened; !st.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
        dialogs.messageBox(m_messages.text(kCannotOpen), m_messages.text(kErrorCaption), platform::Dialogs::OkOnly,
                           platform::Dialogs::Critical);
        return false;
    }
    RecordReader::Line line;
    while (source.next(line)) {
        const QString text = ArchiveRecordLine::applyDashRule(line.text);
        if (text.trimmed().isEmpty() || ArchiveRecordLine::isDeleted(text)) continue;
        // Only a whole record goes in: a damaged line would be skipped by every reader of the archive.
        if (!ArchiveRecordLine::parse(ArchiveRecordLine::normalise(text)).ok()) {
            dialogs.showMessage(m_messages.text(kBadLine) + text);
            continue;
        }
        platform::Status st = archive.appendLine(ArchiveWriter::LastBatch, text);
        if (st.ok()) st = archive.appendLine(ArchiveWriter::Cumulative, text);
        if (!st.ok()) break;
    }
    // A file read in part is not imported at all: the batch is undone and the read error told.
    if (!source.status().ok()) archive.abandon(source.status().error());
    if (auto st = archive.close(); !st.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
        dialogs.messageBox(m_messages.text(kCannotOpen) + QLatin1Char('\n') + st.error().detail,
                           m_messages.text(kErrorCaption), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return false;
    }
    journal.finish();  // the import is in place: only the kept copy of the previous VIREO.ULT goes
    dialogs.showMessage(m_messages.text(kDone));
    return true;
}

}  // namespace archive
