#pragma once

#include "cards/CardImage.h"

#include <QtCore/QByteArray>

// `count` bytes of a card image from `from`, to compare with a hexadecimal expectation.
inline QByteArray bytesOf(const cards::CardImage& image, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + from), count);
}
