/*
 * Puts texts from the message table on a form's widgets, following a list of assignments.
 * translateCaptions finds the widget of each entry, fetches the text by number and passes both to
 * the setter for the property, which picks the Qt call by the widget's class. An entry that finds
 * no widget or list position is noted by name and the rest still go through.
 */
#include "messages/CaptionTranslator.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QWidget>

namespace messages {

namespace {

QTabWidget* tabOwner(QWidget* page) {
    // A tab page sits in the tab widget's internal stack, whose parent is the tab widget.
    QWidget* stack = page->parentWidget();
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

// The order decides: a tab page that is itself a group box gets its title set, not its tab's text.
// isForm keeps a form that sits in a tab widget from renaming the tab.
void setCaption(QWidget* w, bool isForm, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(text);
    else if (QTabWidget* tabs = isForm ? nullptr : tabOwner(w)) tabs->setTabText(tabs->indexOf(w), text);
    else w->setWindowTitle(text);
}

bool setItem(QWidget* w, int item, const QString& text) {
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (item < 0 || item >= c->count()) return false;
        c->setItemText(item, text);
        return true;
    }
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        if (item < 0 || item >= l->count()) return false;
        l->item(item)->setText(text);
        return true;
    }
    return false;
}

// A widget that is no text editor gets the text as its caption.
void setLines(QWidget* w, const QString& text) {
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(text);
    else if (auto* t = qobject_cast<QTextEdit*>(w)) t->setPlainText(text);
    else setCaption(w, false, text);
}

}  // namespace

QStringList translateCaptions(QWidget& form, const MessageTable& table,
                              std::span<const CaptionAssignment> assignments) {
    QStringList missing;
    for (const CaptionAssignment& a : assignments) {
        const QString name = QLatin1String(a.control);
        // findChild looks only below the form, so the form's own name has to be caught here.
        const bool isForm = name.isEmpty() || name == form.objectName();
        QWidget* w = isForm ? &form : form.findChild<QWidget*>(name);
        if (!w) {
            missing.append(name);
            continue;
        }
        const QString text = table.text(a.number);
        switch (a.property) {
        case CaptionProperty::Caption: setCaption(w, isForm, text); break;
        case CaptionProperty::Hint: {
            // "Apri|Apre il file" has its bar at 4: the tooltip becomes "Apri", the status tip
            // "Apre il file". Without a bar both get the whole text.
            const qsizetype bar = text.indexOf(QLatin1Char('|'));
            w->setToolTip(bar < 0 ? text : text.left(bar));
            w->setStatusTip(bar < 0 ? text : text.mid(bar + 1));
            break;
        }
        case CaptionProperty::Item:
            if (!setItem(w, a.item, text)) missing.append(QStringLiteral("%1[%2]").arg(name).arg(a.item));
            break;
        case CaptionProperty::Lines: setLines(w, text); break;
        }
    }
    return missing;
}

}  // namespace messages
