/*
 * Takes one external refuelling file from the user's choice to records in the archive. The layout
 * window converts the file, the converted file becomes a batch, the report window previews the
 * batch, and a confirmed batch is appended. The steps run strictly in this order, and a failure or
 * a cancelled box returns from the function, so a later step can count on all the earlier ones.
 * Nothing reaches the archive before the last question is answered with OK. The wait window is up
 * from the conversion until the batch is built and has to be hidden on each way out in between.
 */
#include "external/ExternalImportRun.h"

#include "archive/ArchiveFiles.h"
#include "external/ExternalImport.h"
#include "external/ImportLayout.h"
#include "external/TFormAspetta.h"
#include "external/TFormConvertiEsterni.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/WriterLock.h"
#include "shell/Notices.h"
#include "tanks/MobileTanks.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace external {

namespace {

// Numbers of texts in the message table. Text 655 is the language code itself: the information box
// appears when it reads "IT", which is why the box's lines below exist in Italian alone.
constexpr int kLanguageCode = 655;
constexpr int kConfirmImport = 637;
constexpr int kMissingVehicles = 638;
constexpr int kBadArchiveLine = 97;
constexpr int kImportDone = 98;
// How often the preview's wait looks at a program end request; the report window's hiding ends it at once.
constexpr int kPreviewCheckMs = 1000;

const QString kInfoSection = QStringLiteral("InfoBox");
const QString kInfoKey = QStringLiteral("DlgRifoExt");

const char* const kInfoLines[] = {
    "",
    "[B]IMPORTAZIONE RIFORNIMENTI ESTERNI",
    "DA ALTRI TRACCIATI",
    "",
    "[]Permette di importare i rifornimenti esterni da file con tracciato conosciuto.",
    "Le [B]compagnie petrolifere []inviano files che contengono [B]i rifornimenti fatti sulla rete autostradale. ",
    "[]Questa procedura permette di importare nel software winvirfree questi dati.",
    "Il tracciato predefinito nel programma e' un file chiamato default.trc che prevede l'importazione da files "
    ".csv con il seguente formato :",
    "",
    "DATA ; ORE:MIN ; POMPA ; TARGA ; KM ; LITRI.CL",
    "",
    "[RED]01/01/2000;00:00;99;AA123BB;123456;100.00",
    "01/01/2000;00:01;99;AA123BB;123456;200.00",
    "",
    "[BLACK]Come esempio di file .csv da generare per l'importazione guardare  \"[B]esempio_import_esterni.csv[]\" "
    "in questa cartella.",
    "La descrizione nell'anagrafica automezzi [B]deve iniziare con le 7 cifre della targa []dei mezzi, per "
    "collegare i rifornimenti nel tracciato esterno.",
    "Le targhe non trovate nell'anagrafica mezzi vengono inserite dal tag n.9000",
    "E' possibile richiedere la [B]personalizzazione []dell'importazione da qualunque formato.",
};

// The information box, unless the user asked before not to see it again.
void showInformation(const ImportRunContext& c) {
    platform::IniFile ini(c.settingsPath);
    ini.load();
    // Just the exact text "SI" silences the box; any other content of the key shows it again.
    if (ini.readString(kInfoSection, kInfoKey) == QLatin1String("SI")) return;
    QStringList lines;
    for (const char* line : kInfoLines) lines.append(QString::fromUtf8(line));
    if (!c.services.dialogs.infoBox(QStringLiteral("Importazione rifornimenti esterni"), lines,
                                    QStringLiteral("Non visualizzare piu' questo messaggio")))
        return;
    // Read again: the box may have stood open a while.
    ini.load();
    ini.writeString(kInfoSection, kInfoKey, QStringLiteral("SI"));
    // A failed save is told but does not stop the import; the box then simply comes back at the
    // next run.
    shell::tellFileFailure(c.services, ini.save());
}

// The file box of the original platform names its patterns with ";", Qt's with blanks.
QString filterEntry(const QString& layoutName, const QString& mask) {
    // For the layout "rete.trc" with the mask "*.csv;*.txt" this gives "rete.trc(*.csv *.txt)".
    // Trimming comes after the replacement, so a mask ending in ";" leaves no blank before the
    // bracket.
    return layoutName + u'(' + QString(mask).replace(u';', u' ').trimmed() + u')';
}

// Splits a detail of the form "path: reason" at its last ": ". With "C:/dati/a.csv: Permission
// denied" the box reads "Error! Permission denied"; the colon of the drive has no blank after it
// and so does not split. The log gets the whole detail, or the file name when there is none.
void tellFailure(const ImportRunContext& c, const QString& file, const QString& detail) {
    c.services.log.logEvent(shell::EventLog::Errors, detail.isEmpty() ? file : detail);
    // The system's reason after the text, the file in the caption.
    const QString reason = detail.contains(QLatin1String(": ")) ? detail.section(QStringLiteral(": "), -1) : QString();
    c.services.dialogs.messageBox(reason.isEmpty() ? QStringLiteral("Error!") : QStringLiteral("Error! ") + reason,
                                  QStringLiteral("Error opening file ") + file, platform::Dialogs::OkOnly,
                                  platform::Dialogs::Critical);
}

// Until the user closes the preview (the report window then sets `ReportKind` back to none), or the program
// is asked to end. The loop serves every event meanwhile.
void waitForPreview(const ImportRunContext& c) {
    // The condition is tested before the first run, so a preview that is already closed, or
    // replaced by another kind of report, does not wait at all.
    platform::WaitLoop loop(c.services.clock);
    const auto hidden = c.report.whenHidden([&loop] { loop.quit(); });
    while (c.report.state().kind == archive::ReportKind::LastData && c.report.isShown() && !c.services.end.requested())
        loop.run(kPreviewCheckMs);
    // The connection holds a reference to the local loop, so it must be cut before the function
    // returns; a later hiding of the report window would otherwise call into a destroyed object.
    QObject::disconnect(hidden);
}

}  // namespace

// Runs on the calling thread from top to bottom. The main window is disabled just around the
// building of the batch, with no return in between, so it cannot stay disabled after a failure.
void importExternalRefuellings(const ImportRunContext& c) {
    platform::Dialogs& dialogs = c.services.dialogs;
    const platform::WorkFolder& folder = c.services.folder;
    if (c.messages.text(kLanguageCode) == QLatin1String("IT")) showInformation(c);

    // The layouts of the working folder, each offered as a file type with its mask.
    const QDir dir(folder.root());
    // The order of this list matters: the number of the chosen file type is turned back into a
    // layout through it.
    const QStringList layoutNames = dir.entryList({QStringLiteral("*") + kLayoutExtension}, QDir::Files, QDir::Name);
    if (layoutNames.isEmpty()) {
        dialogs.showMessage(QStringLiteral("Nessun tracciato di importazione (*.trc) nella cartella di lavoro."));
        return;
    }
    // One entry per layout, in the order of layoutNames. A layout file without a mask of its own
    // is offered with the default "*.*".
    QStringList filter;
    for (const QString& name : layoutNames)
        filter.append(filterEntry(name, loadImportLayout(dir.filePath(name)).value(QStringLiteral("EstensioneDefault"))));
    const auto choice = dialogs.openFile(QString(), folder.root(), filter.join(QStringLiteral(";;")));
    if (choice.path.isEmpty()) return;
    // The box counts its file types from 1. With three layouts, 2 gives index 1, while 0 gives
    // index 0 and 7 gives index 2. The clamp needs a list that is not empty, which the return
    // above ensures.
    const int layout = std::clamp(choice.filterIndex, 1, int(layoutNames.size())) - 1;
    c.wait.showAndPaint();
    const Conversion converted = c.layouts.ConvertWithLayout(layoutNames[layout], choice.path);
    if (!converted.records) {
        // Hidden before the message, since the wait window stays on top and could cover the box.
        c.wait.hide();
        // A failure text separates a file that could not be handled from one that merely gave no
        // records. Its part before the first ": " is the file name for the caption.
        if (!converted.failure.isEmpty())
            tellFailure(c, converted.failure.section(QStringLiteral(": "), 0, 0), converted.failure);
        else
            dialogs.showMessage(QStringLiteral("NO DATA!"));
        return;
    }
    // The usual name is taken when it is free; a different name in the answer is logged so that
    // the user can find the file.
    if (const QString usual = convertedFilePath(choice.path); converted.file != usual)
        c.services.log.logEvent(shell::EventLog::DataChanges,
                                QStringLiteral("Importazione rifornimenti esterni: %1 esiste già, file convertito in %2")
                                    .arg(usual, converted.file));

    c.mainWindow.setEnabled(false);
    BatchQuestions questions;
    questions.badLine = [&dialogs](const QString& line) { dialogs.showMessage(QStringLiteral("Riga non valida:") + line); };
    // Yes drops the line with the bad pump number and goes on. Any other answer returns false.
    questions.skipBadPump = [&dialogs](const QString& pump) {
        return dialogs.messageBox(QStringLiteral("Numero pompa errato (val:90-99):") + pump +
                                      QStringLiteral(" la riga corrente verrà scartata"),
                                  QString(), platform::Dialogs::YesAbort, platform::Dialogs::Question) ==
               platform::Dialogs::Yes;
    };
    const BatchResult batch = makeImportBatch(folder, choice.path, converted.file, questions);
    c.mainWindow.setEnabled(true);
    c.wait.hide();
    if (batch.outcome == BatchResult::Failed) {
        tellFailure(c, batch.file, batch.detail);
        return;
    }
    // Stands before the test for an abort, so an aborted batch under another name is logged too.
    if (const QString usual = importBatchPath(choice.path); batch.batch != usual)
        c.services.log.logEvent(shell::EventLog::DataChanges,
                                QStringLiteral("Importazione rifornimenti esterni: %1 esiste già, rifornimenti in %2")
                                    .arg(usual, batch.batch));
    if (batch.outcome == BatchResult::Aborted) return;

    // Missing vehicles end the run here, before the preview and the archive. The registry is
    // reloaded first, so its window is up to date when the message appears.
    if (batch.missing > 0) {
        if (c.reloadRegistry) c.reloadRegistry();
        dialogs.showMessage(QString::number(batch.missing) + c.messages.text(kMissingVehicles));
        // The batch's last data go under the folder's writer lock: a download of another run gathering its pages in
        // the same file keeps them; a folder held elsewhere leaves the file, told.
        const QString lastBatch = folder.find(archive::files::kLastBatch);
        platform::WriterLock lock;
        // Either the lock is refused and the file stays, or it is removed while the lock object is
        // alive. An absent file counts as done. The detail is put together as "path: reason"
        // because tellFailure splits it there.
        if (auto taken = lock.take(folder.root()); !taken.ok())
            tellFailure(c, lastBatch, taken.error().detail);
        else if (QFile file(lastBatch); file.exists() && !file.remove())
            tellFailure(c, lastBatch, lastBatch + QStringLiteral(": ") + file.errorString());
        return;
    }

    // Without the whole list a vehicle with its own tank would take its refuellings from a fixed tank's stock.
    const auto list = tanks::readMobileTankList(folder);
    if (!list.ok()) {
        tellFailure(c, QStringLiteral("cistmobili.txt"), list.error().detail);
        return;
    }
    // An answer without a list, though no failure, leaves the program's present list in use.
    if (list.value()) c.mobileTankList = *list.value();
    // Has to come before the wait, which looks at the report's kind and visibility at once and
    // would return immediately. The callback must be set: unlike reloadRegistry it is called
    // without a test.
    c.showLastData();
    waitForPreview(c);
    // The wait also ends when the program is asked to close; then the question is not put and the
    // archive stays as it is.
    if (c.services.end.requested()) return;
    if (dialogs.messageBox(c.messages.text(kConfirmImport), QString(), platform::Dialogs::OkCancel,
                           platform::Dialogs::Question) != platform::Dialogs::Ok)
        return;

    // The list just reloaded goes along, so that refuellings of vehicles with their own tank can
    // be told from those of the fixed tanks.
    const auto appended = appendBatchToArchive(folder, batch.batch, c.mobileTankList,
                                               [&](const QString& line) {
                                                   dialogs.showMessage(c.messages.text(kBadArchiveLine) + line);
                                               });
    if (!appended.ok) {
        tellFailure(c, appended.file, appended.detail);
        return;
    }
    dialogs.showMessage(c.messages.text(kImportDone));
}

}  // namespace external
