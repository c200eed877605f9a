#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QLineEdit;
class QWidget;

namespace maintenance {

// The fixed-width digit fields of the maintenance windows: digits are typed over the field's own (the field
// starts as zeros), only the Left and Right arrows move, nothing deletes, and a double click moves the focus to
// the window's OK button. What Enter does depends on the field.
class DigitFieldKeys : public QObject {
public:
    enum class Enter { FocusOk, Discard, Default };
    DigitFieldKeys(QWidget* ok, Enter enter, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_ok;
    Enter m_enter;
};

// A digit field of `digits` positions named `name`, starting as zeros, with its keys.
QLineEdit* makeDigitField(QWidget* parent, const char* name, int digits, DigitFieldKeys* keys);

}  // namespace maintenance
