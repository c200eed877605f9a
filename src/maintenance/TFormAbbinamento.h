#pragma once

#include "maintenance/MaintenanceContext.h"
#include "maintenance/MaintenanceRows.h"
#include "platform/ChangeJournal.h"
#include "platform/SharedFileEdit.h"

#include <QtCore/QStringList>

#include <memory>
#include <QtWidgets/QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

// The maintenance editor: new, modify, delete, register done and counter change of the deadline under the list
// window's current row. The operation is named by the window's caption (messages 274 to 278, which the list
// window sets), so a language file's texts choose the mode as well.
class TFormAbbinamento : public QWidget {
    Q_OBJECT
public:
    enum class Mode { None, Register, Modify, CounterChange, New, Delete };

    TFormAbbinamento(maintenance::MaintenanceContext ctx, maintenance::MaintenanceRows& list, QWidget* parent = nullptr);
    ~TFormAbbinamento() override;

    Mode mode() const;
    // The deadline under edit, as a scadenze.txt line ("0" before the first filling).
    const QString& currentDeadline() const { return m_currentDeadline; }

    void FormCreate();
    // The filling from the files and the list's current row.
    void FormShow();
    // Opens (or, already open, fills again) for the operation the caption names.
    void openFor(const QString& caption);
    void BitBtnEsciClick();
    void BitBtnAnnullaClick();
    void ComboBoxAutoChange();
    void ComboBoxManutenzioniChange();
    void ComboBoxManutenzioniEnter();
    void ComboBoxManutenzioniDelete();
    void ComboBoxManutenzioniExit();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void layOutFor(Mode mode);
    void showPanelFor(const QString& type);
    QString vehicleCode() const;
    QString builtDeadline() const;
    bool addTypeFromText();
    bool writeTypes();
    bool writeDeadlines(const QList<platform::LineChange>& changes);
    bool storeCounter();
    bool appendHistory(const QString& line);
    bool beginChange();
    void endChange();
    void takeChangeBack();
    void reloadList(const QString& filter);
    void fail(const QString& detail);
    bool counterChange();
    bool registerDone();
    void newDeadline();
    void deleteDeadline();

    maintenance::MaintenanceContext m_ctx;
    maintenance::MaintenanceRows& m_list;
    // The change being stored: the counter, the deadlines and the history, all of it or none, also after a kill.
    std::unique_ptr<platform::ChangeJournal> m_change;
    platform::Status m_deadlinesRead = platform::success();  // the failed read of the deadlines the window shows
    QStringList m_deadlines;
    QStringList m_typesRead;  // manutenzioni.txt as the window read it: a save puts only its own changes on the file
    QStringList m_counters;
    QString m_currentDeadline = QStringLiteral("0");
    QString m_unmatchedVehicle;  // the deadline's own code when auto.txt has no line for it
    bool m_filling = false;
    bool m_filledSinceLeaving = false;  // filled since the window last lost the focus

    QComboBox* m_vehicle = nullptr;
    QLineEdit* m_counter = nullptr;
    QComboBox* m_type = nullptr;
    QWidget* m_kmPanel = nullptr;
    QWidget* m_dayPanel = nullptr;
    QWidget* m_registerPanel = nullptr;
    QWidget* m_counterPanel = nullptr;
    QLineEdit* m_nextDeadline = nullptr;
    QLineEdit* m_everyKm = nullptr;
    QDateEdit* m_nextDate = nullptr;
    QLineEdit* m_everyDays = nullptr;
    QDateEdit* m_doneDate = nullptr;
    QLineEdit* m_doneCounter = nullptr;
    QLineEdit* m_oldCounter = nullptr;
    QLineEdit* m_brokenRun = nullptr;
    QLineEdit* m_newCounter = nullptr;
    QPushButton* m_ok = nullptr;
};
