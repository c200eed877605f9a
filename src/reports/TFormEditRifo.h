#pragma once

#include "archive/ArchiveFiles.h"
#include "archive/ReportState.h"
#include "archive/ReportView.h"
#include "messages/MessageTable.h"
#include "reports/PassView.h"
#include "reports/RecordEditor.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"

#include <QtWidgets/QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace reports {

// What the record editor borrows from the program.
struct RecordEditorContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    const shell::ProgramSettings& settings;              // litri100km, UserModifica
    archive::ReportState& report;                        // the report's lines, offsets, kind and pass mode
    std::function<QString()> userLevel;                  // "ADMIN" or "USER"
    std::function<QString()> decimalSeparator;           // `LocaleDecimalSeparator`
    std::function<bool()> averagesTicked;                // the main window's CheckBoxMedie
    std::function<void()> rebuildReport;                 // `BuildReport` on vireo.sav with the panel as it stands
    std::function<archive::ReportView*()> reportWindow;  // may give null
    std::function<PassView*()> passViewer;               // may give null
};

}  // namespace reports

// The record editor: opened beside a consumption-averages report on the refuelling of one report line, between
// the previous and the next refuelling of the same vehicle. Only the counter is typed until "Modifica"; the
// consumption is recomputed as it changes; "Salva" rewrites the refuelling's line of vireo.sav in place and
// rebuilds the report, "Cancella" marks the line deleted. The enabled state of "Salva" is the flag of unsaved
// changes.
class TFormEditRifo : public QDialog {
    Q_OBJECT
public:
    explicit TFormEditRifo(reports::RecordEditorContext ctx, QWidget* parent = nullptr);

    // `EditSelectedReportRecord`: opens the record of report line k (the editor, or the pass viewer in the pass
    // averages report), or hides both when the line has no record.
    void editSelectedReportRecord(int k);

    bool SaveEditedRecord();
    void RecomputeConsumption();
    void BitBtnSalvaModificheClick();
    void BitBtnCancellaClick();
    void BitBtnModificaClick();

    int reportLineIndex() const { return m_lineIndex; }
    const QString& selectedRecordKey() const { return m_key; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void fillRow(int row, const reports::editor::Row& r);
    void clearRow(int row);
    reports::editor::Row row(int row) const;
    void setFieldsWritable(bool on);
    // The report is stale: say so, drop the edit and rebuild it.
    void reportChanged(qint32 offset, const QString& detail);
    void rebuildAt(int line);
    void error(const QString& text, const QString& caption);
    QString message(int n) const { return m_ctx.messages.text(n); }

    reports::RecordEditorContext m_ctx;
    archive::ArchivePrimitives m_primitives;
    int m_lineIndex = -1;         // `ReportLineIndex`
    QString m_key;                // `SelectedRecordKey`
    QByteArray m_original;        // the archive line at the record's offset when it was opened
    bool m_allFields = false;     // "Modifica" was used for this record
    bool m_filling = false;

    // [row][field]: rows 0 previous, 1 current, 2 next; fields date, driver, counter, litres, distance,
    // km per litre, litres per unit.
    QLineEdit* m_fields[3][7] = {};
    QLineEdit* m_vehicle = nullptr;
    QLineEdit* m_job = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_modify = nullptr;
};
