#pragma once

#include "archive/RegistryContext.h"
#include "archive/RegistryFile.h"
#include "archive/RegistryRows.h"
#include "archive/RegistrySync.h"

#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// The registry editor: auto.txt or auti.txt in a grid, chosen by the window's caption (message 90 "Anagrafica
// Autisti" edits the drivers, any other caption the vehicles). Rows are added, changed and blanked, saved
// sorted with a dated backup of both registries, listed into the report window, imported from a CSV file
// and, with registry synchronisation on, exchanged with the online service.
//
// The enabled state of "Salva" is the window's flag of unsaved changes.
class TFormAnagrafica : public QWidget {
    Q_OBJECT
public:
    explicit TFormAnagrafica(archive::RegistryContext ctx, QWidget* parent = nullptr);
    ~TFormAnagrafica() override;

    // Which registry the caption names.
    archive::RegistryKind kind() const;

    // The main window's buttons: the window under `caption` (message 89 vehicles, 90 drivers), shown and raised.
    // Shown already on the other registry, it first asks about its unsaved changes as closing does (Cancel, or a
    // save that fails, keeps it as it is), then reads the registry the caption names.
    void showUnder(const QString& caption);

    // The show handler; also run without showing by code that changed auto.txt behind the window's back.
    virtual void FormShow();
    // The close question; false keeps the window open.
    virtual bool FormClose();

    virtual void BitBtnNuovoClick();
    virtual void BitBtnCancellaClick();
    virtual void BitBtnSalvaModificheClick();
    virtual void BitBtnAnnullaModificheClick();
    virtual void BitBtnElencaClick();
    void BitBtnImportCSVClick();
    void CheckBoxServerSincClick();
    void StringGridAutoMezziClick(int row, int column);
    void StringGridAutoMezziSetEditText(int row, int column, const QString& text);
    void ListBoxTipoKmClick();
    void ListBoxTipoKmExit();

    void loadRegistry();
    // Writes the grid to the registry and its legacy list; false (with the error shown) when a file could not
    // be written.
    bool saveRegistry();
    platform::Status backupRegistries();
    // kind 0: the registry the caption names; 1 vehicles; 2 drivers.
    bool downloadRegistryFromServer(int kind);
    bool uploadRegistryToServer(int kind);

    // The group chooser's side: the group of the current row, the chosen group written there, and the name
    // column made current when the chooser closes.
    QString currentGroup() const;
    void setChosenGroup(const QString& group);
    void moveToNameColumn();
    // Opens the group chooser with its caption and heading; the chooser is given by the one who makes it.
    using GroupChooser = std::function<void(const QString& caption, const QString& heading)>;
    void setGroupChooser(GroupChooser chooser) { m_groupChooser = std::move(chooser); }

    bool hasUnsavedChanges() const;

protected:
    // For the list editor: the same controls, without the registry editor's captions.
    struct ListEditorTag {};
    TFormAnagrafica(archive::RegistryContext ctx, ListEditorTag, QWidget* parent);

    // The editor of a cell entering edit mode (null: the cell is not typed into).
    virtual QWidget* StringGridAutoMezziGetEditMask(QWidget* parent, int row, int column);
    // A cell entering edit mode.
    virtual void StringGridAutoMezziGetEditText(int row, int column);
    virtual void StringGridAutoMezziDblClick() {}

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    void setSaveEnabled(bool on);
    bool restricted() const;
    void showError(const QString& detail);
    // Why the last request to the online service brought nothing ("" when it did).
    QString requestFailure() const { return m_ctx.requestFailure ? m_ctx.requestFailure() : QString(); }
    QList<archive::RegistryRow> gridRows() const;
    void setGridRows(const QList<archive::RegistryRow>& rows);
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    QStringList& listOf(archive::RegistryKind kind);

    archive::RegistryContext m_ctx;
    archive::RegistrySync m_sync;
    GroupChooser m_groupChooser;

    QTableWidget* m_grid = nullptr;
    QPushButton* m_nuovo = nullptr;
    QPushButton* m_cancella = nullptr;
    QPushButton* m_salva = nullptr;
    QPushButton* m_elenca = nullptr;
    QPushButton* m_importCsv = nullptr;
    QPushButton* m_esci = nullptr;
    QCheckBox* m_serverSinc = nullptr;
    QLabel* m_messaggi = nullptr;
    QLabel* m_sincInCorso = nullptr;
    QListWidget* m_tipoKm = nullptr;
    QFrame* m_bevel = nullptr;
    QHBoxLayout* m_buttonBar = nullptr;

private:
    void buildControls();
    void setHeadings();
    void openCounterChooser();
    void writeCounterChoice();
    bool saveBackupAndUpload();
    void setServerSinc(bool on);

    // Tells the user which changes of the window gave way to another station's, and which new entries were numbered anew.
    void tellMerged(const archive::RegistryFile::Saved& saved);

    archive::RegistryKind kindOf(const QString& caption) const;

    bool m_registryRead = true;  // whether the last load read the whole registry file
    bool m_gridLoaded = false;   // whether the grid holds a registry (the list editor's never does)
    archive::RegistryKind m_gridKind = archive::RegistryKind::Vehicles;  // the registry the grid holds
    QStringList m_registryBase;  // the registry's lines as the last load read them, one a grid row: what the window's changes apply to
    QStringList m_registryRefused;  // the lines the last load refused and told: the next save drops them
};
