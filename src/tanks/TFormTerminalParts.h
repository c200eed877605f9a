#pragma once

// Shared by the device terminal's source files (its console, pulse panel, gauge view and settings): the control
// makers and the exchange guard. Not for other users.
#include "tanks/TFormTerminal.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <utility>

namespace terminalWidgets {

template <class W>
inline W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

inline QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = make<QPushButton>(parent, name);
    b->setText(QString::fromUtf8(text));
    b->setAutoDefault(false);
    return b;
}

inline QLineEdit* field(QWidget* parent, const char* name, bool readOnly = true) {
    auto* e = make<QLineEdit>(parent, name);
    e->setReadOnly(readOnly);
    return e;
}

inline QLabel* label(QWidget* parent, const char* name, const char* text) {
    auto* l = make<QLabel>(parent, name);
    l->setText(QString::fromUtf8(text));
    return l;
}

}  // namespace terminalWidgets

class TFormTerminal::Exchange {
public:
    explicit Exchange(TFormTerminal& form) : m_form(form), m_started(!form.m_busy) {
        if (!m_started) return;
        form.m_busy = true;
        for (const QPointer<QWidget>& w : form.m_exchangeControls) {
            if (!w) continue;
            m_states.append({w, w->isEnabled()});
            w->setEnabled(false);
        }
    }
    ~Exchange() {
        if (!m_started) return;
        for (const auto& [w, enabled] : m_states)
            if (w) w->setEnabled(enabled);
        m_form.m_busy = false;
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    // False when another exchange holds the line: this one must not start.
    bool started() const { return m_started; }

private:
    TFormTerminal& m_form;
    bool m_started;
    QList<std::pair<QPointer<QWidget>, bool>> m_states;
};
