/*
 * Puts texts on a window's controls as table rows direct, and reads them back. Both ways of
 * filling a window go through assign, which finds the control, checks its type and returns a
 * reason when it cannot set the text: applyCaptions takes message texts and stops at the first
 * reason, applyDesignTexts takes the rows' built-in texts and carries on. The shownText lookup
 * mirrors assign, so a row reads the same property that it sets.
 */
#include "app/CaptionTable.h"

#include "messages/MessageTable.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

namespace app {

namespace {

// Dynamic property holding the whole hint, bar included. The tooltip and status tip keep one half
// each, so shownText could not rebuild the hint from them.
constexpr const char* kHintProperty = "hint";

// The name is matched against object names at any depth below the window; null means that no
// widget has it.
QWidget* target(QWidget& window, const CaptionRow& row) {
    const QString name = QString::fromLatin1(row.control);
    if (name.isEmpty()) return &window;
    return window.findChild<QWidget*>(name);
}

// Splits at the first bar: "Open|Opens the file" gives the tooltip "Open" and the status tip
// "Opens the file". Without a bar both get the whole text.
void setHint(QWidget& w, const QString& hint) {
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    w.setProperty(kHintProperty, hint);
    w.setToolTip(bar < 0 ? hint : hint.left(bar));
    w.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Assigns one text; an empty QString on success, otherwise what was wrong.
QString assign(QWidget& window, const CaptionRow& row, const QString& text) {
    QWidget* w = target(window, row);
    if (!w) return QStringLiteral("no control %1").arg(QLatin1String(row.control));
    switch (row.property) {
    case CaptionRow::Caption:
        // The window is tested first, as it takes a title. QAbstractButton then covers push
        // buttons, check boxes and radio buttons alike.
        if (w == &window) {
            w->setWindowTitle(text);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->setText(text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            l->setText(text);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            g->setTitle(text);
        } else {
            return QStringLiteral("%1 has no caption").arg(w->objectName());
        }
        return {};
    case CaptionRow::Hint:
        setHint(*w, text);
        return {};
    case CaptionRow::Item:
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            // A position out of range leaves the switch and ends at the "has no item" reason
            // below; the list box does the same. Items are replaced, not added, so they must exist
            // beforehand.
            if (row.index < 0 || row.index >= c->count()) break;
            c->setItemText(row.index, text);
            return {};
        }
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            if (row.index < 0 || row.index >= l->count()) break;
            l->item(row.index)->setText(text);
            return {};
        }
        return QStringLiteral("%1 has no items").arg(w->objectName());
    case CaptionRow::EditText:
        // A combo box without an edit line ignores setEditText, so it is refused here rather than
        // counted as done.
        if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
            c->setEditText(text);
            return {};
        }
        return QStringLiteral("%1 has no edit text").arg(w->objectName());
    case CaptionRow::Memo:
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
            m->setPlainText(text);
            return {};
        }
        return QStringLiteral("%1 is no memo").arg(w->objectName());
    }
    return QStringLiteral("%1 has no item %2").arg(w->objectName()).arg(row.index);
}

}  // namespace

CaptionResult applyCaptions(QWidget& window, std::span<const CaptionRow> rows, const messages::MessageTable& table) {
    CaptionResult result;
    for (const CaptionRow& row : rows) {
        // A number the table does not reach is an error of the table, not an empty text.
        QString why = row.number >= table.size() ? QStringLiteral("message %1 beyond the table").arg(row.number)
                                                 : assign(window, row, table.text(row.number));
        if (!why.isEmpty()) {
            // Until a row fails, the applied count equals the current row's index: if the third
            // row fails, applied and failedRow are both 2.
            result.failedRow = result.applied;
            result.why = why;
            return result;
        }
        ++result.applied;
    }
    return result;
}

// A row without a design text gives an empty string. As an example, "$U$5\n$K$7", its \n being two
// plain characters, becomes "L. 5 ", a line break and "Km 7".
QString designTextOf(const CaptionRow& row) {
    QString text = QString::fromUtf8(row.designText ? row.designText : "");
    // The default unit words of the settings; the loaded table replaces them by the user's units.
    text.replace(QLatin1String("$UNIT$"), QLatin1String("Litri "));
    text.replace(QLatin1String("$U$"), QLatin1String("L. "));
    text.replace(QLatin1String("$CHILOMET$"), QLatin1String("Chilometri"));
    text.replace(QLatin1String("$K$"), QLatin1String("Km "));
    text.replace(QLatin1String("\\n"), QLatin1String(" \n"));
    return text;
}

void applyDesignTexts(QWidget& window, std::span<const CaptionRow> rows) {
    for (const CaptionRow& row : rows)
        if (row.designText) assign(window, row, designTextOf(row));
}

QString shownText(QWidget& window, const CaptionRow& row) {
    QWidget* w = target(window, row);
    if (!w) return {};
    switch (row.property) {
    case CaptionRow::Caption:
        if (w == &window) return w->windowTitle();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        return {};
    case CaptionRow::Hint:
        // Returns the hint as setHint received it, bar included, and an empty text if setHint has
        // not run on this control.
        return w->property(kHintProperty).toString();
    case CaptionRow::Item:
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->itemText(row.index);
        // QListWidget gives a null item for a position out of range, hence the test; QComboBox
        // gives an empty text by itself.
        if (auto* l = qobject_cast<QListWidget*>(w)) return l->item(row.index) ? l->item(row.index)->text() : QString();
        return {};
    case CaptionRow::EditText:
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        return {};
    case CaptionRow::Memo:
        if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
        return {};
    }
    return {};
}

}  // namespace app
