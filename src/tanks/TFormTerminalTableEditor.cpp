// The device terminal's table editor: the grid StringGridTabella over the table model, its cell editing and exit
// step, and the editor panel's buttons.
#include "tanks/TFormTerminal.h"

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

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* editor = new QLineEdit(parent);
        editor->setInputMask(QStringLiteral("000000; "));
        return editor;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (auto* view = qobject_cast<QAbstractItemView*>(parent())) {
                    const QModelIndex at = view->currentIndex();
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

void TFormTerminal::connectTableEditor() {
    m_grid->setItemDelegate(new TableCellDelegate(m_grid));
    setCellEditing(false);
    const auto onClick = [this](const char* name, void (TFormTerminal::*handler)()) {
        if (auto* b = findChild<QPushButton*>(QLatin1String(name))) connect(b, &QPushButton::clicked, this, handler);
    };
    onClick("ButtonZusEditTab", &TFormTerminal::ButtonZusEditTabClick);
    onClick("ButtonZusAzzeraTabella", &TFormTerminal::ButtonZusAzzeraTabellaClick);
    onClick("ButtonZusCaricaDaFile", &TFormTerminal::ButtonZusCaricaDaFileClick);
    onClick("ButtonZusSalvaSuFile", &TFormTerminal::ButtonZusSalvaSuFileClick);
    onClick("ButtonZusCaricaTabDaTag", &TFormTerminal::ButtonZusCaricaTabDaTagClick);
    onClick("ButtonZusSalvaSuTag", &TFormTerminal::ButtonZusSalvaSuTagClick);
    onClick("ButtonCreaSMS", &TFormTerminal::ButtonCreaSMSClick);
    onClick("ButtonZusTrasferisciAlZusensor", &TFormTerminal::ButtonZusTrasferisciAlZusensorClick);
    onClick("ButtonZusEsciDaEditTabella", &TFormTerminal::ButtonZusEsciDaEditTabellaClick);
    onClick("ButtonCaricaDaFile", &TFormTerminal::ButtonZusSalvaSuTagClick);  // the console's "Carica Da File"
    if (auto* b = findChild<QPushButton*>(QStringLiteral("ButtonZusCreaDaDimensioni")))
        connect(b, &QPushButton::clicked, m_dimensionsPanel, &TankDimensionsPanel::open);
    // The grid's exit step runs whenever the focus leaves the grid and its cell editor.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inGrid = [this](const QWidget* w) { return w && (w == m_grid || m_grid->isAncestorOf(w)); };
        if (inGrid(old) && !inGrid(now)) StringGridTabellaExit();
    });
}

TFormTerminal::~TFormTerminal() {
    // The base class destroys the child widgets after this window's own parts are gone, and the focus moves as
    // they go: the exit step must not run on a half-destroyed window.
    disconnect(m_focusWatch);
}

void TFormTerminal::setCellEditing(bool on) {
    if (!on) {
        // An open cell keeps what was typed.
        if (QWidget* editor = m_grid->indexWidget(m_grid->currentIndex())) {
            emit m_grid->itemDelegate()->commitData(editor);
            emit m_grid->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    m_tableGrid->setEditable(on);
    m_grid->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed
                               : QAbstractItemView::NoEditTriggers);
}

void TFormTerminal::ButtonZusEditTabClick() {
    m_timer->stop();
    m_messagePanel->show();
    m_editPanel->show();
    setCellEditing(true);
}

void TFormTerminal::StringGridTabellaExit() {
    setCellEditing(false);
    tableEditor::takeGrid(*m_tableGrid, m_gaugeTable);
}

void TFormTerminal::ButtonZusAzzeraTabellaClick() { tableEditor::clear(*m_tableGrid); }

void TFormTerminal::ButtonZusCaricaDaFileClick() {
    if (tableImport::importTableFile(m_ctx.services, m_ctx.messages, m_gaugeTable, *m_tableGrid)) message(msg(kImported));
}

void TFormTerminal::ButtonZusSalvaSuFileClick() { tableEditor::saveToFile(m_ctx.services, m_ctx.messages, *m_tableGrid); }

void TFormTerminal::ButtonZusCaricaTabDaTagClick() {
    TableCardDesk* desk = m_ctx.tableCardDesk ? m_ctx.tableCardDesk() : nullptr;
    if (!desk) {
        message(msg(kCardNotRead));
        return;
    }
    tableEditor::readTableCard(m_ctx.services, m_ctx.messages, *desk, *m_tableGrid, mode() == Mode::TableEditor);
}

void TFormTerminal::ButtonZusSalvaSuTagClick() {
    TableCardDesk* desk = m_ctx.tableCardDesk ? m_ctx.tableCardDesk() : nullptr;
    if (!desk) {
        message(msg(kCardNotWritten));
        return;
    }
    tableEditor::writeTableCard(m_ctx.services, m_ctx.messages, *desk, *m_tableGrid, mode() == Mode::TableEditor);
}

void TFormTerminal::ButtonCreaSMSClick() {
    // Nothing goes to the clipboard: the window shows the text for the user to copy.
    if (m_ctx.showSmsText) m_ctx.showSmsText(tableSmsText(m_gaugeTable));
}

void TFormTerminal::ButtonZusEsciDaEditTabellaClick() {
    setCellEditing(false);
    if (mode() == Mode::TableEditor) {
        hide();
        return;
    }
    m_dimensionsPanel->hide();
    m_timer->start();
    m_messagePanel->hide();
    m_editPanel->hide();
    ButtonZusRilevaClick();
}
