/*
 * Prints Qt values in GoogleTest failure messages: lists go through the string overload, strings
 * through the byte one, where all escaping happens.
 */
#include "Printing.h"

#include <cstdio>

QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* os) {
    *os << '"';
    for (char c : bytes) {
        // Unsigned, so that byte 0xE9 prints as \xE9 instead of sign-extending to FFFFFFE9.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\r') *os << "\\r";
        else if (c == '\n') *os << "\\n";
        else if (c == '"') *os << "\\\"";
        else if (u < 0x20 || u >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            *os << buf;
        } else *os << c;
    }
    *os << '"';
}

// Non-ASCII text shows as its UTF-8 bytes: è prints as \xC3\xA8.
void PrintTo(const QString& text, std::ostream* os) { PrintTo(text.toUtf8(), os); }

void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(list[i], os);
    }
    *os << ']';
}
QT_END_NAMESPACE
