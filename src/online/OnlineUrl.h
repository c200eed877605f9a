#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

class QUrl;

namespace online {

// One rule for the text of every request the program sends: each query value is percent-encoded where
// needed, the exact text that goes on the wire is the text that is signed, and the HTTP layer sends it
// unchanged. These helpers produce text in the form that Qt leaves as it is.

// A query value: its Windows-1252 bytes, every byte but letters, digits and "-._~" as "%XX".
QByteArray queryValue(const QString& value);
// The same for bytes that are already in their final encoding.
QByteArray percentEncoded(QByteArrayView bytes);

// A request's text in its wire form: Windows-1252 bytes; an escape of a letter, digit or "-._~" is written
// as the character itself and any other escape with upper-case digits; a "%" that starts no escape, and
// every byte that may not stand in a request line (controls, blank, non-ASCII, '"', '#', '<', '>', '\',
// '^', '`', '{', '|', '}') are escaped. Already well-formed text is returned unchanged.
QByteArray wireText(const QString& url);

// The address to hand to the HTTP layer: the wire text with "http://" in front when it names no scheme.
QUrl wireUrl(QByteArrayView wire);

}  // namespace online
