#pragma once

#include <QtCore/QString>

namespace messages {

// What the user is told when a field that takes a whole number holds a text that is none (an empty one included).
inline QString notWholeNumberText(const QString& text) {
    return QStringLiteral("'%1' non e' un numero intero valido").arg(text);
}

}  // namespace messages
