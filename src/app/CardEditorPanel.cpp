#include "app/CardEditorPanel.h"

#include "app/AppContext.h"
#include "app/windows/Windows.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QWidget>

namespace app {

namespace {

// The background of a field whose option is off: the inactive caption colour of the classic desktop palette.
const QColor kInactiveCaption(0xBF, 0xCD, 0xDB);

void applyControl(QWidget& w, const cards::ControlView& c) {
    const QSignalBlocker block(&w);
    if (c.text) {
        if (auto* e = qobject_cast<QLineEdit*>(&w)) e->setText(*c.text);
        else if (auto* l = qobject_cast<QLabel*>(&w)) l->setText(*c.text);
    }
    if (c.readOnly)
        if (auto* e = qobject_cast<QLineEdit*>(&w)) e->setReadOnly(*c.readOnly);
    if (c.checked)
        if (auto* b = qobject_cast<QAbstractButton*>(&w)) b->setChecked(*c.checked);
    if (c.index)
        if (auto* combo = qobject_cast<QComboBox*>(&w)) combo->setCurrentIndex(*c.index < combo->count() ? *c.index : -1);
    if (!c.ticks.isEmpty())
        if (auto* list = qobject_cast<QListWidget*>(&w))
            for (auto it = c.ticks.cbegin(); it != c.ticks.cend(); ++it)
                if (QListWidgetItem* item = list->item(it.key()))
                    item->setCheckState(it.value() ? Qt::Checked : Qt::Unchecked);
    if (c.column)
        if (auto* grid = qobject_cast<QTableWidget*>(&w))
            for (int row = 0; row < c.column->size() && row < grid->rowCount(); ++row) {
                if (!grid->item(row, 1)) grid->setItem(row, 1, new QTableWidgetItem);
                grid->item(row, 1)->setText(c.column->at(row));
            }
    if (c.hint) {
        w.setProperty("hint", *c.hint);
        w.setToolTip(*c.hint);
        w.setStatusTip(*c.hint);
    }
    if (c.highlighted) {
        QPalette palette = w.palette();
        palette.setColor(QPalette::Base, *c.highlighted ? w.style()->standardPalette().color(QPalette::Base)
                                                        : kInactiveCaption);
        w.setPalette(palette);
    }
    if (c.enabled) w.setEnabled(*c.enabled);
    if (c.visible) w.setVisible(*c.visible);
}

}  // namespace

void applyCardView(QWidget& window, const cards::CardView& view) {
    for (auto it = view.controls().cbegin(); it != view.controls().cend(); ++it)
        if (auto* w = window.findChild<QWidget*>(it.key())) applyControl(*w, it.value());
}

CardEditorPanel::CardEditorPanel(AppContext& ctx, QWidget& window)
    : QObject(&window), m_ctx(ctx), m_window(window), m_geocoder(ctx.services().clock) {}

cards::CardShowContext CardEditorPanel::showContext() const {
    cards::CardShowContext c;
    c.edition = m_ctx.state().editionName;
    c.driverPumpLimits = m_ctx.settings().autistiLimitePompe == QLatin1String("SI");
    c.readerKind = m_ctx.state().deskReaderKind;
    c.writeEnabled = m_ctx.cardDesk().writeEnabled;
    if (auto* zuPass = m_window.findChild<QAbstractButton*>(QStringLiteral("CheckBoxZuPass")))
        c.zuPassTicked = zuPass->isChecked();
    const QString separator = m_ctx.state().localeDecimalSeparator;
    if (!separator.isEmpty()) c.decimalSeparator = separator.at(0);
    return c;
}

bool CardEditorPanel::fillCardEditor() {
    // The read lists carry the texts of their edited twins, which the message table gives.
    for (const char* base : {"CheckListBoxFunzioni", "CheckListBoxFunzioniAutista"}) {
        auto* read = m_window.findChild<QListWidget*>(QLatin1String(base) + QLatin1String("Read"));
        auto* write = m_window.findChild<QListWidget*>(QLatin1String(base) + QLatin1String("Write"));
        if (read && write)
            for (int i = 0; i < read->count() && i < write->count(); ++i) read->item(i)->setText(write->item(i)->text());
    }
    cards::CardShow shown = cards::showCard(m_ctx.cardDesk(), showContext());
    if (shown.farthestPosition)
        cards::applyFarthestAddress(shown.view, m_geocoder.addressOf(m_ctx.hosts().geocoding, *shown.farthestPosition));
    applyCardView(m_window, shown.view);
    // The caption selects the terminal's calibration-table view.
    if (shown.showTableTerminal) m_ctx.showTerminalForTableCard();
    return true;
}

}  // namespace app
