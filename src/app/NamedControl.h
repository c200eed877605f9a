#pragma once

#include <QtCore/QLatin1String>

namespace app {

// A control made with its documented name as objectName, so the program and the tests find it by that name.
template <class W, class Parent>
W* named(Parent* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

}  // namespace app
