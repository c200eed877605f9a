#pragma once

#include "archive/EventLogView.h"
#include "archive/ReportState.h"
#include "archive/ReportView.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtWidgets/QWidget>

class QComboBox;
class QFrame;
class QListView;
class QPushButton;
class QToolButton;

// The report window: the program's common text output. Report engines and other subsystems fill
// ReportState::lines; every change brings the window up. The user prints, copies, opens the report as a
// spreadsheet or document, filters the event log, and opens a listed record for correction.
class TFormReport : public QWidget, public archive::ReportView {
    Q_OBJECT
public:
    TFormReport(shell::Services& services, const messages::MessageTable& messages, archive::ReportState& state,
                const archive::ReportSettings& settings, QWidget* parent = nullptr);
    ~TFormReport() override;

    archive::ReportState& state() override { return m_state; }
    // The line under the caret, or -1; and moving the caret there (selecting the line).
    int currentLine() const override;
    void selectLine(int k) override;
    void showReport() override { show(); }
    bool isShown() const override { return isVisible(); }
    QMetaObject::Connection whenHidden(std::function<void()> then) override {
        return connect(this, &TFormReport::hidden, this, std::move(then));
    }

    void print();
    void copyToClipboard();
    void openSpreadsheet();
    void openDocument();
    void filterEventLog(int item);

    // Switched by the reports that fill the window.
    void setWizardEnabled(bool on) override;
    void showCloudReportButton();
    void showSimRenewalButton();

signals:
    // Open the record listed on report line k (the record editor, or the pass viewer).
    void recordRequested(int k);
    // Any other key typed in the text: the record editor goes out of the way.
    void recordEditorHideRequested();
    void wizardRequested();
    void cloudReportRequested();
    // The window was hidden (not minimised): `ReportKind` is back to none.
    void hidden();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void openLineAt(int k);
    bool mayOpenRecords() const;
    void offerEventLogClear();
    QString tmpPath(const QString& name) const;
    void setMemoPointSize(int points);

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    archive::ReportState& m_state;
    const archive::ReportSettings& m_settings;
    archive::EventLogView m_log;

    QFrame* m_panelTop = nullptr;
    QToolButton* m_print = nullptr;
    QToolButton* m_clipboard = nullptr;
    QToolButton* m_excel = nullptr;
    QToolButton* m_word = nullptr;
    QToolButton* m_wizard = nullptr;
    QPushButton* m_cloudReport = nullptr;
    QPushButton* m_renewSim = nullptr;
    QComboBox* m_logFilter = nullptr;
    QListView* m_memo = nullptr;
};
