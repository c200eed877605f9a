/*
 * Shows one refuelling of the archive report between its neighbours in the report, and lets the
 * user correct or delete it in place in vireo.sav. editSelectedReportRecord fills the three rows
 * and keeps the archive line (m_original) and the report line's key (m_key). Save and delete read
 * the archive line again and go ahead if both still match; otherwise reportChanged tells the user.
 * Either way rebuildAt then makes the report anew, since its lines no longer stand for the
 * archive. In a pass-device averages report the record goes to the PassView instead.
 */
#include "reports/TFormEditRifo.h"

#include "platform/AppendFile.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"
#include "reports/PassRecordView.h"

#include <QtCore/QFile>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QVBoxLayout>

using platform::Dialogs;

namespace {

// The order is that of the grid columns and indexes kNames, m_fields, kColumnLabels and, for the
// first four, kMasks. Code that tests `f < Distance` relies on the typed columns coming before the
// computed ones.
enum Field { Date, Driver, Counter, Litres, Distance, KmPerLitre, PerUnit };

// The width a line edit needs to show `text` whole: its frame and margins as the style draws them, and the text.
int lineEditWidth(const QLineEdit& e, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(&e);
    option.lineWidth = e.hasFrame() ? e.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &e) : 0;
    const QMargins margins = e.textMargins();
    const int kTextMargin = 2;  // the line edit's own gap at each end of its text
    // Only the width of the result is used; the height is there because the style wants a whole
    // size.
    const QSize contents(e.fontMetrics().horizontalAdvance(text) + 2 * kTextMargin + margins.left() + margins.right(),
                         e.sizeHint().height());
    return e.style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, &e).width();
}
// Row order in the grid, in kNames and in m_fields; the grid places row r at r + 1 because the
// column titles take row 0.
enum RowIndex { Previous, Current, Next };

const char* const kNames[3][7] = {
    {"MaskEditDataPrec", "MaskEditAutistaPrec", "MaskEditKmPrec", "MaskEditLitriPrec", "MaskEditPercorsiPrec",
     "MaskEditConsumoPrec", "MaskEditConsumoOrePrec"},
    {"MaskEditData", "MaskEditAutista", "MaskEditKm", "MaskEditLitri", "MaskEditPercorsi", "MaskEditConsumo",
     "MaskEditConsumoOre"},
    {"MaskEditDataSucc", "MaskEditAutistaSucc", "MaskEditKmSucc", "MaskEditLitriSucc", "MaskEditPercorsiSucc",
     "MaskEditConsumoSucc", "MaskEditConsumoOreSucc"},
};
// Indexed by Field. The part after the semicolon makes a space the blank character, so a place not
// filled in shows as a space, which row() keeps in what it reads.
const char* const kMasks[4] = {" 99/99/9999 99:99; ", "9999; ", "999999; ", " 9999.99; "};

constexpr int kCaption = 1263;
constexpr int kColumnLabels[] = {1264, 1265, 1266, 1267, 1268, 1269, 1270};
const char* const kLabelNames[] = {"Label1", "Label2", "Label3", "Label4", "Label5", "LabelConsumo", "Label6"};
constexpr int kVehicleLabel = 1272, kJobLabel = 1273;
constexpr int kCloseCaption = 1274, kSaveCaption = 1275, kDeleteCaption = 1277, kModifyCaption = 1278;
constexpr int kErrorCaption = 3;
constexpr int kAskAgain = 327, kAskAgainCaption = 328, kDropChanges = 329, kDropChangesCaption = 330;
constexpr int kBadDate = 331, kBadDateCaption = 332, kVehicleFrom = 333, kVehicleTo = 334;
constexpr int kBadLength = 335, kBlank = 336, kDeleteCaptionBox = 338, kAskDelete = 339, kSaved = 543;
constexpr int kDataChanges = 4;

const QString kArchive = QStringLiteral("vireo.sav");
const QString kPassArchive = QStringLiteral("vireo.sap");

// What the editor says when the archive no longer holds, at the recorded place, the refuelling it opened: the
// known box with the time and date found there (columns 29-42 of the line), then the reason in plain words.
const char* const kStaleHead = "MEMO COMPONENT MEMORY FULL ERROR!!!:";
const char* const kStale =
    "Il rifornimento non si trova piu' nell'archivio vireo.sav come nel report (l'archivio e' cambiato dopo la "
    "creazione del report). Nulla e' stato scritto: il report viene ricreato.";

bool isDigitKey(const QKeyEvent* e) { return e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9; }

}  // namespace

// The folder is read through m_ctx because ctx has already been moved from. Members are built in
// the order the class declares them, so m_ctx must be declared before m_primitives.
TFormEditRifo::TFormEditRifo(reports::RecordEditorContext ctx, QWidget* parent)
    : QDialog(parent, platform::closeIconOnly(Qt::Tool, Qt::WindowStaysOnTopHint)), m_ctx(std::move(ctx)),
      m_primitives(m_ctx.services.folder) {
    setObjectName(QStringLiteral("FormEditRifo"));
    setModal(false);
    buildControls();
    // A tool window: fixed border, the close icon only, centred.
    platform::keepFixedSize(*this, QSize(753, 248));
    platform::centreWhenShown(*this);
    connect(m_save, &QPushButton::clicked, this, &TFormEditRifo::BitBtnSalvaModificheClick);
    connect(m_delete, &QPushButton::clicked, this, &TFormEditRifo::BitBtnCancellaClick);
    connect(m_modify, &QPushButton::clicked, this, &TFormEditRifo::BitBtnModificaClick);
    // Closing goes through closeEvent, which asks about unsaved changes; hiding the window would
    // skip that question.
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    // "Chiudi" is the cancel button: Esc presses it from any field, so an unsaved change is asked about.
    platform::keysAsDesigned(*this, {.escape = m_close});
    // textChanged also fires when the program sets the text. m_filling holds the recompute back
    // while a record is loaded, when the rows are a mix of the old record and the new one.
    connect(m_fields[Current][Counter], &QLineEdit::textChanged, this, [this] {
        if (!m_filling) RecomputeConsumption();
    });
}

void TFormEditRifo::buildControls() {
    setWindowTitle(message(kCaption));
    resize(753, 248);
    auto* col = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    const auto labelled = [&](int caption, const char* name, const QString& mask) {
        top->addWidget(new QLabel(message(caption), this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setInputMask(mask);
        top->addWidget(e);
        return e;
    };
    m_job = labelled(kJobLabel, "MaskEditVariaCommessa", QStringLiteral("999; "));
    m_vehicle = labelled(kVehicleLabel, "MaskEditAutomezzo", QStringLiteral("9999; "));
    top->addStretch(1);
    col->addLayout(top);

    auto* grid = new QGridLayout;
    for (int f = 0; f < 7; ++f) {
        auto* l = new QLabel(message(kColumnLabels[f]), this);
        l->setObjectName(QLatin1String(kLabelNames[f]));
        grid->addWidget(l, 0, f);
    }
    for (int r = 0; r < 3; ++r)
        for (int f = 0; f < 7; ++f) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QLatin1String(kNames[r][f]));
            // Masks go on the four typed columns of the middle row. The neighbours and the
            // computed columns take text as it is given.
            if (r == Current && f < Distance) e->setInputMask(QLatin1String(kMasks[f]));
            if (r != Current || f >= Distance) {
                e->setReadOnly(true);
                if (r != Current) e->setStyleSheet(QStringLiteral("background: #d8d8d8;"));
            }
            // The date and time must show whole at the window's default size, the kilometres and litres also
            // when the window is made as small as it goes.
            const QString usual[] = {QStringLiteral(" 00/00/0000 00:00 "), QString(), QStringLiteral(" 000000 "),
                                     QStringLiteral(" 0000.00 ")};
            // `usual` has four entries, so the column test must come first: for a computed column
            // usual[f] would be read past its end. The driver's entry is empty and leaves that
            // column at its natural width.
            if (f < Distance && !usual[f].isEmpty()) e->setMinimumWidth(lineEditWidth(*e, usual[f]));
            // Neighbour edits get the filter too, because a click on their driver field is sent on
            // to the counter.
            e->installEventFilter(this);
            m_fields[r][f] = e;
            grid->addWidget(e, r + 1, f);
        }
    col->addLayout(grid);
    m_vehicle->installEventFilter(this);
    m_job->installEventFilter(this);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, int caption) {
        auto* b = new QPushButton(message(caption), this);
        b->setObjectName(QLatin1String(name));
        // Keeps Enter in a field from pressing a button, deletion among them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_modify = button("BitBtnModifica", kModifyCaption);
    m_delete = button("BitBtnCancella", kDeleteCaption);
    buttons->addStretch(1);
    m_save = button("BitBtnSalvaModifiche", kSaveCaption);
    m_close = button("BitBtnAnnullaModifiche", kCloseCaption);
    // The enabled state of Save doubles as the mark for unsaved changes: closeEvent asks while it
    // is on, and the counter's key handling looks at it to see whether a change has begun.
    m_save->setEnabled(false);
    col->addLayout(buttons);
}

void TFormEditRifo::fillRow(int r, const reports::editor::Row& row) {
    // The counter first: its recompute is overwritten by the fields filled after it.
    m_fields[r][Counter]->setText(row.counter);
    m_fields[r][Date]->setText(row.date);
    m_fields[r][Driver]->setText(row.driver);
    m_fields[r][Litres]->setText(row.litres);
    m_fields[r][Distance]->setText(row.distance);
    m_fields[r][KmPerLitre]->setText(row.kmPerLitre);
    m_fields[r][PerUnit]->setText(row.perUnit);
}

void TFormEditRifo::clearRow(int r) {
    for (QLineEdit* e : m_fields[r]) e->clear();
}

// Example: "12" typed into the mask "9999; " is read here as "12" and two spaces, while text()
// would give just "12".
reports::editor::Row TFormEditRifo::row(int r) const {
    // Masked fields are read as shown, blanks included: a blank left in a field is an error, not a shorter text.
    const auto t = [&](int f) { return m_fields[r][f]->displayText(); };
    return {t(Date), t(Driver), t(Counter), t(Litres), t(Distance), t(KmPerLitre), t(PerUnit)};
}

// The counter is missing here on purpose of use: it can be typed from the moment the record opens,
// and the other typed fields wait for the modify button. The job field is switched by its enabled
// state alone.
void TFormEditRifo::setFieldsWritable(bool on) {
    for (int f : {Date, Driver, Litres}) {
        m_fields[Current][f]->setReadOnly(!on);
        m_fields[Current][f]->setEnabled(on);
    }
    m_vehicle->setReadOnly(!on);
    m_vehicle->setEnabled(on);
    m_job->setEnabled(on);
}

void TFormEditRifo::editSelectedReportRecord(int k) {
    archive::ReportState& report = m_ctx.report;
    if (report.kind != archive::ReportKind::Archive) return;
    m_lineIndex = k;
    const archive::ReportLines& lines = report.lines;
    if (k <= 0 || k >= lines.size() || lines.line(k).trimmed().isEmpty()) return;
    reports::PassView* viewer = m_ctx.passViewer ? m_ctx.passViewer() : nullptr;
    const qint32 offset = report.lines.recordOffset(k);
    if (k >= report.lines.lineCount() || offset < 0 || !m_ctx.averagesTicked()) {
        if (viewer) viewer->hidePass();
        hide();
        return;
    }
    if (report.passAveragesMode) {
        if (!viewer) return;
        QFile file(m_ctx.services.folder.find(kPassArchive));
        if (platform::openForReading(file).ok() && file.seek(offset)) {
            // The read takes at most 298 bytes and may run into the following line, so the text is
            // cut at the first line end.
            QByteArray bytes = file.read(298);
            if (const char* end = platform::findLineEnd(bytes.constData(), bytes.constData() + bytes.size()))
                bytes.truncate(end - bytes.constData());
            viewer->showFields(reports::pass::viewerFields(platform::text::fromDisk(bytes), m_ctx.decimalSeparator()));
        } else {
            viewer->showPass();  // the fields stay as they are
        }
        return;
    }

    show();
    raise();
    // Each opening goes back to the counter-only state. m_allFields must change together with the
    // fields, since SaveEditedRecord passes it on to editLine.
    setFieldsWritable(false);
    m_allFields = false;
    // BitBtnModificaClick switches this button off after use, so it has to come back for the next
    // record.
    if (m_ctx.userLevel() == QLatin1String("ADMIN")) m_modify->setEnabled(true);

    m_filling = true;
    const QString line = lines.line(k);
    fillRow(Current, reports::editor::currentRow(line));
    m_job->setText(reports::editor::jobText(line));
    m_vehicle->setText(QStringLiteral("0000"));
    // The key comes from the report line, not from the archive. Comparing it later with archiveKey
    // of the archive line shows whether the recorded offset still leads to the refuelling the
    // report listed.
    m_key = reports::editor::recordKey(line);
    // Titles, totals and other lines without a record carry offset -1. Next to one of these the
    // neighbour row is cleared, so no figures from the previously opened record remain.
    const auto hasRecord = [&](int i) { return i >= 0 && i < report.lines.lineCount() && report.lines.recordOffset(i) >= 0; };
    if (hasRecord(k - 1))
        fillRow(Previous, reports::editor::neighbourRow(lines.line(k - 1)));
    else
        clearRow(Previous);
    if (hasRecord(k + 1) && k + 1 < lines.size())
        fillRow(Next, reports::editor::neighbourRow(lines.line(k + 1)));
    else
        clearRow(Next);
    m_filling = false;

    // The line as the archive holds it now: a save or a deletion goes ahead only while it still reads so.
    const auto original = m_primitives.readRecordLine(offset, kArchive);
    // After a failed read the empty text differs from any line with content, so a later save or
    // deletion stops at the comparison.
    m_original = original.ok() ? original.value() : QByteArray();
    update();
}

// Works from all three rows as shown and writes back the computed columns of the current and the
// next row; the previous row is input only. None of the edits set here is the counter, so the
// textChanged connection does not call this again.
void TFormEditRifo::RecomputeConsumption() {
    reports::editor::RecomputeInput in{row(Previous), row(Current), row(Next), m_ctx.settings.litri100km,
                                       m_ctx.decimalSeparator()};
    const auto c = reports::editor::recompute(in);
    m_fields[Current][Distance]->setText(c.distance);
    m_fields[Current][KmPerLitre]->setText(c.kmPerLitre);
    m_fields[Current][PerUnit]->setText(c.perUnit);
    m_fields[Next][Distance]->setText(c.nextDistance);
    m_fields[Next][KmPerLitre]->setText(c.nextKmPerLitre);
    m_fields[Next][PerUnit]->setText(c.nextPerUnit);
}

void TFormEditRifo::error(const QString& text, const QString& caption) {
    m_ctx.services.dialogs.messageBox(text, caption, Dialogs::OkOnly, Dialogs::Critical);
}

// Returns true only once the new line is in the archive. Each refusal has told the user before
// returning false, so the caller adds no message. A refusal over a date, a length or a blank
// leaves the editor open with the typed values; a changed archive line closes it and rebuilds the
// report.
bool TFormEditRifo::SaveEditedRecord() {
    const qint32 offset = m_ctx.report.lines.recordOffset(m_lineIndex);
    const auto now = m_primitives.readRecordLine(offset, kArchive);
    if (!now.ok()) {
        error(now.error().detail, message(kErrorCaption));
        return false;
    }
    reports::editor::EditedFields fields;
    const auto current = row(Current);
    fields.date = current.date;
    fields.driver = current.driver;
    fields.counter = current.counter;
    fields.litres = current.litres;
    fields.vehicle = m_vehicle->displayText();
    fields.job = m_job->displayText();
    fields.allFields = m_allFields;
    const auto edited = reports::editor::editLine(now.value(), fields);
    // A bad date is told before the archive check, the length and blank errors after it. If the
    // line has changed meanwhile, the user therefore hears of the change and not of those two.
    if (edited.error == reports::editor::EditError::BadDate) {
        m_ctx.services.dialogs.messageBox(message(kBadDate), message(kBadDateCaption), Dialogs::OkOnly, Dialogs::Warning);
        return false;
    }
    // Both tests are needed. The bytes show a change since the editor opened; the key shows one
    // made earlier, between the report and the opening, when m_original was already read from the
    // changed line.
    if (now.value() != m_original || reports::editor::archiveKey(now.value()) != m_key.toLatin1()) {
        reportChanged(offset, QString::fromLatin1(reports::editor::archiveKey(now.value())));
        return false;
    }
    if (edited.error == reports::editor::EditError::BadLength) {
        error(message(kBadLength), message(kErrorCaption));
        return false;
    }
    if (edited.error == reports::editor::EditError::Blank) {
        error(message(kBlank), message(kErrorCaption));
        return false;
    }
    // m_original goes along as the text expected at the offset. A BadLine fault is handled as a
    // change made between the check above and this write.
    const auto written = m_primitives.rewriteRecordLine(offset, m_original, edited.line, kArchive);
    if (!written.ok()) {
        if (written.fault() == platform::Fault::BadLine)
            reportChanged(offset, written.error().detail);
        else
            error(written.error().detail, message(kErrorCaption));
        return false;
    }
    // Logged after the write, so a refused or failed save leaves no entry about a changed vehicle.
    if (edited.vehicleChanged)
        m_ctx.services.log.logEvent(kDataChanges, message(kVehicleFrom) + edited.oldVehicle + message(kVehicleTo) +
                                                      edited.newVehicle);
    m_original = edited.line;
    return true;
}

// Ends a save or deletion that found another line at the offset: logs the detail, shows what
// stands there now and rebuilds the report. The message says that nothing was written, so call
// this only where that holds.
void TFormEditRifo::reportChanged(qint32 offset, const QString& detail) {
    m_ctx.services.log.logEvent(kDataChanges, QStringLiteral("vireo.sav: ") + detail);
    // The columns as they stand now: read again, since a change between the first look and the write is told here too.
    const auto now = m_primitives.readRecordLine(offset, kArchive);
    const QString found = now.ok() ? platform::text::fromDisk(reports::editor::archiveKey(now.value())) : QString();
    error(QLatin1String(kStaleHead) + QLatin1Char('\n') + found + QLatin1Char('\n') + QLatin1String(kStale),
          message(kErrorCaption));
    const archive::ReportView* window = m_ctx.reportWindow ? m_ctx.reportWindow() : nullptr;
    // Without a report window the line is -1, and rebuildAt then selects nothing.
    rebuildAt(window ? window->currentLine() : -1);
}

void TFormEditRifo::rebuildAt(int line) {
    // Save goes off first because it marks unsaved changes; hide() does not pass through
    // closeEvent, which would otherwise clear it.
    m_save->setEnabled(false);
    hide();
    m_ctx.rebuildReport();
    // The window is asked for after the rebuild, so the selection lands in the new report.
    if (archive::ReportView* window = m_ctx.reportWindow ? m_ctx.reportWindow() : nullptr; window && line >= 0)
        window->selectLine(line);
}

void TFormEditRifo::BitBtnSalvaModificheClick() {
    if (!SaveEditedRecord()) return;
    const archive::ReportView* window = m_ctx.reportWindow ? m_ctx.reportWindow() : nullptr;
    // Taken before the rebuild replaces the lines, so the user comes back to the same place in the
    // list.
    const int line = window ? window->currentLine() : m_lineIndex;
    m_ctx.services.dialogs.showMessage(message(kSaved));
    // ReportRun::correcting() reads this flag; left on, the rebuild would run as a litres
    // correction and write newsav.txt.
    m_ctx.report.litresCorrection.wizard = false;
    rebuildAt(line >= 0 ? line : m_lineIndex);
}

// Deletes after a confirmation, with the same two checks as a save. The record is marked in the
// archive and its line is not removed here.
void TFormEditRifo::BitBtnCancellaClick() {
    auto& dialogs = m_ctx.services.dialogs;
    if (dialogs.messageBox(message(kAskDelete), message(kDeleteCaptionBox), Dialogs::YesNo, Dialogs::Question) !=
        Dialogs::Yes)
        return;
    const qint32 offset = m_ctx.report.lines.recordOffset(m_lineIndex);
    const auto now = m_primitives.readRecordLine(offset, kArchive);
    if (!now.ok()) {
        error(QStringLiteral("ERROR open vireo.sav\n") + now.error().detail, message(kErrorCaption));
        return;
    }
    if (now.value() != m_original || reports::editor::archiveKey(now.value()) != m_key.toLatin1()) {
        reportChanged(offset, QString::fromLatin1(reports::editor::archiveKey(now.value())));
        return;
    }
    // m_original is passed as the expected text, so the mark is refused if the line no longer
    // reads that way.
    if (const auto marked = m_primitives.markRecordDeleted(offset, kArchive, m_original); !marked.ok()) {
        // Another run changed the line between the look above and the mark: told as any change meanwhile.
        if (marked.fault() == platform::Fault::BadLine) reportChanged(offset, marked.error().detail);
        else error(marked.error().detail, message(kErrorCaption));
        return;
    }
    const archive::ReportView* window = m_ctx.reportWindow ? m_ctx.reportWindow() : nullptr;
    rebuildAt(window ? window->currentLine() : m_lineIndex);
}

void TFormEditRifo::BitBtnModificaClick() {
    setFieldsWritable(true);
    m_allFields = true;
    m_modify->setEnabled(false);
    // Save comes on before anything is typed, so closing right after this click already asks about
    // dropping changes.
    m_save->setEnabled(true);
}

void TFormEditRifo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_save->setEnabled(false);
    m_fields[Current][Counter]->setFocus();
    m_fields[Current][Counter]->selectAll();
    // This level loses the modify and delete buttons under this setting, while the counter can
    // still be typed and saved.
    if (m_ctx.userLevel() == QLatin1String("USER") && m_ctx.settings.userModifica == QLatin1String("NO")) {
        m_modify->setEnabled(false);
        m_delete->setEnabled(false);
    }
}

// Save being enabled stands for unsaved changes. Any answer but Yes ignores the event and keeps
// the window open with its values; No is the preselected answer.
void TFormEditRifo::closeEvent(QCloseEvent* event) {
    if (m_save->isEnabled() &&
        m_ctx.services.dialogs.messageBox(message(kDropChanges), message(kDropChangesCaption), Dialogs::YesNo,
                                          Dialogs::Question, Dialogs::No) != Dialogs::Yes) {
        event->ignore();
        return;
    }
    m_save->setEnabled(false);
    QDialog::closeEvent(event);
}

// Returning true swallows an event, returning false lets the edit handle it. The filter limits
// which keys reach the typed fields and turns Save on at the first real change.
bool TFormEditRifo::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QDialog::eventFilter(watched, event);
    QLineEdit* const counter = m_fields[Current][Counter];
    QLineEdit* const litres = m_fields[Current][Litres];
    const bool typed = edit == counter || edit == litres || edit == m_fields[Current][Date] ||
                       edit == m_fields[Current][Driver] || edit == m_vehicle || edit == m_job;
    if (event->type() == QEvent::MouseButtonDblClick) {
        // A double click leaves the field by moving the focus to the close button.
        if (typed) m_close->setFocus();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        (edit == m_fields[Previous][Driver] || edit == m_fields[Next][Driver])) {
        counter->setFocus();
        counter->selectAll();
        return true;
    }
    if (!typed) return false;
    if (event->type() == QEvent::KeyPress) {
        const auto* e = static_cast<QKeyEvent*>(event);
        // Arrow keys carry no printable text, so they must pass before the next test, which
        // swallows such keys, Backspace and Delete included.
        if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) return false;
        // Typed characters overwrite the mask's places; nothing else moves or deletes them.
        if (e->text().isEmpty() || !e->text().front().isPrint() || edit->isReadOnly()) return true;
        if (edit == counter) {
            // Asked while Save is still off, so after a Yes the following digits go in without
            // another question. A line that counterMarked does not recognise turns Save on at
            // once.
            if (isDigitKey(e) && !m_save->isEnabled()) {
                const archive::ReportLines& lines = m_ctx.report.lines;
                const bool marked = m_lineIndex >= 0 && m_lineIndex < lines.size() &&
                                    reports::editor::counterMarked(lines.line(m_lineIndex));
                if (!marked || m_ctx.services.dialogs.messageBox(message(kAskAgain), message(kAskAgainCaption),
                                                                 Dialogs::YesNo, Dialogs::Question) == Dialogs::Yes)
                    m_save->setEnabled(true);
            }
        } else if (edit != litres) {
            // Date, driver, vehicle and job count as changed at the first printable key. Litres
            // are left to the key release below, where a digit is required.
            m_save->setEnabled(true);
        }
        return false;
    }
    if (event->type() == QEvent::KeyRelease && edit == litres && !edit->isReadOnly()) {
        // Keypad digits count as the other digits.
        if (isDigitKey(static_cast<QKeyEvent*>(event))) {
            m_save->setEnabled(true);
            // Done on release because at the key press the edit does not yet hold the new digit.
            // The counter needs no such step, as its textChanged signal starts the recompute.
            RecomputeConsumption();
        }
    }
    return false;
}
