#pragma once

#include "tanks/LevelTable.h"
#include "tanks/TerminalContext.h"

#include <QtCore/QObject>

#include <functional>

class QFrame;
class QLabel;
class QTableView;
class QWidget;

namespace tanks {
class TableGrid;
class TankDimensionsPanel;
}

// The device terminal's table editor: the grid StringGridTabella over the table model, its cell editing and exit
// step, and the editor panel's buttons. It knows the terminal only through the widgets and the steps it is given.
class TFormTerminalTableEditor final : public QObject {
    Q_OBJECT
public:
    // What the editor needs of the window around it.
    struct Hooks {
        // The window shows the table editor alone (not the gauge tool).
        std::function<bool()> tableEditorMode;
        // Leaves the window.
        std::function<void()> hideWindow;
        // The level timer of the gauge view.
        std::function<void()> stopLevelTimer;
        std::function<void()> startLevelTimer;
        // Reads the gauge again ("Rileva Zu-Level").
        std::function<void()> detectGauge;
    };
    struct Widgets {
        // The window: the panel's buttons and the console's "Carica Da File" are found in it by name.
        QWidget& window;
        tanks::TableGrid& tableGrid;
        tanks::GaugeTable& gaugeTable;
        QTableView& grid;
        QLabel& messagePanel;
        QFrame& editPanel;
        tanks::TankDimensionsPanel& dimensionsPanel;
    };

    TFormTerminalTableEditor(tanks::TerminalContext& ctx, Widgets widgets, Hooks hooks);
    ~TFormTerminalTableEditor() override;

    void ButtonZusEditTabClick();
    void StringGridTabellaExit();
    void ButtonZusAzzeraTabellaClick();
    void ButtonZusCaricaDaFileClick();
    void ButtonZusSalvaSuFileClick();
    void ButtonZusCaricaTabDaTagClick();
    void ButtonZusSalvaSuTagClick();
    void ButtonCreaSMSClick();
    void ButtonZusEsciDaEditTabellaClick();
    void setCellEditing(bool on);

private:
    void connectTableEditor();
    QString msg(int n) const { return m_ctx.messages.text(n); }
    void message(const QString& text) { m_ctx.services.dialogs.showMessage(text); }

    tanks::TerminalContext& m_ctx;
    Widgets m_w;
    Hooks m_hooks;
    // The application's focus changes reach the grid's exit step through this; it ends with the editor.
    QMetaObject::Connection m_focusWatch;
};
