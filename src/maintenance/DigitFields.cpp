/*
 * Builds fixed-width digit fields and filters their keys and double clicks before the field sees
 * them. In the filter, true swallows an event and false lets the field handle it.
 */
#include "maintenance/DigitFields.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

namespace maintenance {

DigitFieldKeys::DigitFieldKeys(QWidget* ok, Enter enter, QObject* parent) : QObject(parent), m_ok(ok), m_enter(enter) {}

bool DigitFieldKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (m_ok) m_ok->setFocus();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Default leaves Enter to the field and its window; in the other modes it stops here, even
        // when the OK button is gone.
        if (m_enter == Enter::Default) return false;
        if (m_enter == Enter::FocusOk && m_ok) m_ok->setFocus();
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return false;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    // Home and End carry no text and are dropped; a printable letter passes, and the input mask
    // then refuses it.
    default:
        // Characters reach the field; every other key is dropped.
        return key->text().isEmpty() || !key->text()[0].isPrint();
    }
}

QLineEdit* makeDigitField(QWidget* parent, const char* name, int digits, DigitFieldKeys* keys) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // Four digits give the mask 0000, where each position takes a digit or stays blank.
    e->setInputMask(QString(digits, u'0'));
    e->setText(QString(digits, u'0'));
    e->installEventFilter(keys);
    return e;
}

}  // namespace maintenance
