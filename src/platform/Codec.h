#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace platform {

// The system's ANSI code page (Windows-1252), with our own table so the result never depends on the
// machine's locale or ICU. The five bytes that the code page leaves undefined map to the C1 control
// characters of the same value, as Windows does, so every byte survives a decode and encode.
namespace cp1252 {
QString decode(QByteArrayView bytes);
// The same into `out`, which keeps its room: a reader that decodes line after line allocates nothing.
void decodeInto(QByteArrayView bytes, QString& out);
// The line that starts at `from` into `out`: the bytes up to the first '\n' before `end`, without it and without
// a CR just before it. Returns where that '\n' is; nullptr, leaving `out` as it was, when there is none.
const char* decodeLine(const char* from, const char* end, QString& out);
QChar decodeByte(unsigned char b);
// Characters outside the code page become '?'.
QByteArray encode(QStringView text);
// The same appended to `out`.
void encodeAppend(QStringView text, QByteArray& out);
char encodeChar(QChar c);
}  // namespace cp1252

}  // namespace platform
