/*
 * Lets the operator edit the tank table in the grid and move it to and from files and cards. Work
 * starts with ButtonZusEditTabClick, which opens the cells for editing, and StringGridTabellaExit
 * copies the grid into the gauge table whenever the focus leaves it. The two tables can therefore
 * differ while a cell is being edited. Loading, saving and card work are handed to the tableEditor
 * and tableImport functions, and the terminal's timer, detection and hiding are reached through
 * the hooks.
 */
#include "tanks/TFormTerminalTableEditor.h"

#include "tanks/TableEditor.h"
#include "tanks/TableGrid.h"
#include "tanks/TableImport.h"
#include "tanks/TableSmsText.h"
#include "tanks/TankDimensionsPanel.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>

using namespace tanks;

namespace {

constexpr int kImported = 595, kCardNotRead = 608, kCardNotWritten = 556;

// Cells edit through a mask of six digit places, and Enter moves the cursor one row down.
class TableCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A 0 in the mask is a digit that may be left out, so short numbers and an emptied cell are
    // accepted, but no sign or decimal point. The base class moves the text in and out, since it
    // is the line edit's user property.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* editor = new QLineEdit(parent);
        editor->setInputMask(QStringLiteral("000000; "));
        return editor;
    }

protected:
    // Returning true keeps the key from the base class, which would otherwise handle Enter with a
    // commit and close of its own.
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (auto* view = qobject_cast<QAbstractItemView*>(parent())) {
                    const QModelIndex at = view->currentIndex();
                    // On the last row the sibling is invalid and the cursor stays where it is.
                    const QModelIndex below = at.sibling(at.row() + 1, at.column());
                    if (below.isValid()) view->setCurrentIndex(below);
                }
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

}  // namespace

TFormTerminalTableEditor::TFormTerminalTableEditor(TerminalContext& ctx, Widgets widgets, Hooks hooks)
    : m_ctx(ctx), m_w(widgets), m_hooks(std::move(hooks)) {
    connectTableEditor();
}

void TFormTerminalTableEditor::connectTableEditor() {
    // The grid must be the delegate's parent: the delegate finds the view through parent(), and
    // setItemDelegate does not take ownership.
    m_w.grid.setItemDelegate(new TableCellDelegate(&m_w.grid));
    setCellEditing(false);
    const auto onClick = [this](const char* name, void (TFormTerminalTableEditor::*handler)()) {
        if (auto* b = m_w.window.findChild<QPushButton*>(QLatin1String(name)))
            connect(b, &QPushButton::clicked, this, handler);
    };
    onClick("ButtonZusEditTab", &TFormTerminalTableEditor::ButtonZusEditTabClick);
    onClick("ButtonZusAzzeraTabella", &TFormTerminalTableEditor::ButtonZusAzzeraTabellaClick);
    onClick("ButtonZusCaricaDaFile", &TFormTerminalTableEditor::ButtonZusCaricaDaFileClick);
    onClick("ButtonZusSalvaSuFile", &TFormTerminalTableEditor::ButtonZusSalvaSuFileClick);
    onClick("ButtonZusCaricaTabDaTag", &TFormTerminalTableEditor::ButtonZusCaricaTabDaTagClick);
    onClick("ButtonZusSalvaSuTag", &TFormTerminalTableEditor::ButtonZusSalvaSuTagClick);
    onClick("ButtonCreaSMS", &TFormTerminalTableEditor::ButtonCreaSMSClick);
    onClick("ButtonZusEsciDaEditTabella", &TFormTerminalTableEditor::ButtonZusEsciDaEditTabellaClick);
    onClick("ButtonCaricaDaFile", &TFormTerminalTableEditor::ButtonZusSalvaSuTagClick);  // the console's "Carica Da File"
    if (auto* b = m_w.window.findChild<QPushButton*>(QStringLiteral("ButtonZusCreaDaDimensioni")))
        connect(b, &QPushButton::clicked, &m_w.dimensionsPanel, &TankDimensionsPanel::open);
    // The grid's exit step runs whenever the focus leaves the grid and its cell editor.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // The open cell editor is a descendant of the grid, so stepping between the two is no
        // exit. A null widget counts as outside, so the exit step also runs when the application
        // loses the focus.
        const auto inGrid = [this](const QWidget* w) { return w && (w == &m_w.grid || m_w.grid.isAncestorOf(w)); };
        if (inGrid(old) && !inGrid(now)) StringGridTabellaExit();
    });
}

TFormTerminalTableEditor::~TFormTerminalTableEditor() {
    // The window destroys its child widgets after the editor is gone, and the focus moves as they go: the exit
    // step must not run on a half-destroyed window.
    disconnect(m_focusWatch);
}

void TFormTerminalTableEditor::setCellEditing(bool on) {
    if (!on) {
        // An open cell keeps what was typed.
        if (QWidget* editor = m_w.grid.indexWidget(m_w.grid.currentIndex())) {
            emit m_w.grid.itemDelegate()->commitData(editor);
            emit m_w.grid.itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // Reached after the open cell has been committed, so its text goes in before the table is
    // closed to edits.
    m_w.tableGrid.setEditable(on);
    m_w.grid.setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed
                               : QAbstractItemView::NoEditTriggers);
}

void TFormTerminalTableEditor::ButtonZusEditTabClick() {
    m_hooks.stopLevelTimer();
    m_w.messagePanel.show();
    m_w.editPanel.show();
    setCellEditing(true);
}

// Closing the open cell comes first: copying earlier would miss the figure still in the editor.
// Editing is off afterwards until ButtonZusEditTabClick turns it on again.
void TFormTerminalTableEditor::StringGridTabellaExit() {
    setCellEditing(false);
    tableEditor::takeGrid(m_w.tableGrid, m_w.gaugeTable);
}

void TFormTerminalTableEditor::ButtonZusAzzeraTabellaClick() { tableEditor::clear(m_w.tableGrid); }

void TFormTerminalTableEditor::ButtonZusCaricaDaFileClick() {
    if (tableImport::importTableFile(m_ctx.services, m_ctx.messages, m_w.gaugeTable, m_w.tableGrid)) message(msg(kImported));
}

void TFormTerminalTableEditor::ButtonZusSalvaSuFileClick() { tableEditor::saveToFile(m_ctx.services, m_ctx.messages, m_w.tableGrid); }

void TFormTerminalTableEditor::ButtonZusCaricaTabDaTagClick() {
    // There is no desk when the callback is unset or returns null, and both end in the same
    // message.
    TableCardDesk* desk = m_ctx.tableCardDesk ? m_ctx.tableCardDesk() : nullptr;
    if (!desk) {
        message(msg(kCardNotRead));
        return;
    }
    tableEditor::readTableCard(m_ctx.services, m_ctx.messages, *desk, m_w.tableGrid, m_hooks.tableEditorMode());
}

void TFormTerminalTableEditor::ButtonZusSalvaSuTagClick() {
    TableCardDesk* desk = m_ctx.tableCardDesk ? m_ctx.tableCardDesk() : nullptr;
    if (!desk) {
        message(msg(kCardNotWritten));
        return;
    }
    tableEditor::writeTableCard(m_ctx.services, m_ctx.messages, *desk, m_w.tableGrid, m_hooks.tableEditorMode());
}

// The text comes from the gauge table, so changes in the grid count once the exit step has copied
// them.
void TFormTerminalTableEditor::ButtonCreaSMSClick() {
    // Nothing goes to the clipboard: the window shows the text for the user to copy.
    if (m_ctx.showSmsText) m_ctx.showSmsText(tableSmsText(m_w.gaugeTable));
}

void TFormTerminalTableEditor::ButtonZusEsciDaEditTabellaClick() {
    setCellEditing(false);
    // A window showing the editor alone is just hidden: its panels stay as they are, and the timer
    // and the detection are left alone.
    if (m_hooks.tableEditorMode()) {
        m_hooks.hideWindow();
        return;
    }
    m_w.dimensionsPanel.hide();
    m_hooks.startLevelTimer();
    m_w.messagePanel.hide();
    m_w.editPanel.hide();
    m_hooks.detectGauge();
}
