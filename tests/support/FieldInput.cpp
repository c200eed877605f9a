/*
 * Drives line edits through the clipboard and key events, and reports the ones that keep
 * characters they should not. Both checks select the old text, put trial text in its place, read
 * what the field kept and then restore it. An empty list means that no fault was seen.
 */
#include "FieldInput.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>

namespace support {

void paste(QWidget* field, const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    field->activateWindow();
    field->setFocus();
    // Lets pending activation and focus events be handled before the key press arrives.
    QCoreApplication::processEvents();
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

QStringList pastedLineEndFaults(QWidget& window) {
    QStringList faults;
    for (QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly()) continue;
        const QString before = edit->text();
        edit->selectAll();
        paste(edit, QStringLiteral("1\r\n2\n"));
        const QString after = edit->text();
        if (after.contains(u'\r') || after.contains(u'\n')) {
            // An empty name or one starting with "qt_" tells the reader of a failure little, so
            // the search climbs the parents to the first other name; if there is none, the topmost
            // parent's name is used.
            QString name = edit->objectName();
            // A grid's cell editor is named by its grid.
            for (QWidget* up = edit->parentWidget(); (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) && up;
                 up = up->parentWidget())
                name = up->objectName();
            faults.append(name + QStringLiteral(": ") + after.toHtmlEscaped());
        }
        edit->setText(before);
    }
    return faults;
}

QStringList digitFieldFaults(QWidget& window, const QStringList& names) {
    QStringList faults;
    for (const QString& name : names) {
        auto* edit = window.findChild<QLineEdit*>(name);
        if (!edit) {
            faults.append(name + QStringLiteral(": missing"));
            continue;
        }
        const QString before = edit->text();
        const bool enabled = edit->isEnabled();
        edit->setEnabled(true);
        edit->selectAll();
        // The keys come before the paste, so the first character accepted replaces the selected
        // text and the paste then adds to it. The digits 1 and 2 are not faults: "12" passes,
        // "-12" is reported.
        QTest::keyClicks(edit, QStringLiteral("-a1"));
        paste(edit, QStringLiteral("+b2\r\n"));
        const QString after = edit->text();
        // Only what was typed and pasted can be foreign; the mask's own separators ("/", ":", ".") are the field's.
        if (std::any_of(after.cbegin(), after.cend(), [](QChar c) { return QStringView(u"-+ab\r\n").contains(c); }))
            faults.append(name + QStringLiteral(": ") + after.toHtmlEscaped());
        edit->setText(before);
        // Restored last, so the old text is back before the field is disabled again.
        edit->setEnabled(enabled);
    }
    return faults;
}

}  // namespace support
