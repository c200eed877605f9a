#pragma once

#include <QtCore/QLatin1String>
#include <QtCore/QObject>

namespace app {

// A control made with its documented name as objectName, so the program and the tests find it by that name.
template <class W, class Parent>
W* named(Parent* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// The control of `parent` with that documented name; it must exist.
template <class T>
T* namedChild(QObject& parent, const char* name) {
    auto* c = parent.findChild<T*>(QLatin1String(name));
    Q_ASSERT(c);
    return c;
}

}  // namespace app
