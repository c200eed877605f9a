#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

namespace online {

// One rule for the text of every request both programs send: a query goes out as the service's interface writes
// it ("/AD1234", "432100_VOL,START,..."), only the bytes that would break the URL are percent-encoded, the exact
// text that goes on the wire is the text that is signed, and the HTTP layer sends it unchanged.

// A query value as the request's text has it: its Windows-1252 bytes unchanged, except those that cannot stand
// in a request line or would end the value: controls, blank, '"', '#', '%', '&', '<', '>', '\', '^', '`', '{',
// '|', '}', DEL and every byte above 127, each as "%XX". "/", ",", ":", "=", "+" and the like stay as they are.
QByteArray queryValue(const QString& value);
// The record id a download's settings hold, which every page's address and the event log carry: a settings file
// is the group's, so a value that is not empty nor one to nineteen digits (the largest 64-bit number) is none the
// program stored, and goes into no request. `refusedStoredId` is the text that tells it, the value bounded.
bool isStoredRecordId(const QString& id);
// Whether a page's last accepted id, `id`, may be stored for the next page (`before`: the id the page was asked
// from): unchanged, or an id by the rule above and not empty. Any other keeps neither the id nor the page's records.
bool isPageRecordId(const QString& id, const QString& before);
// The refusal names at most twenty characters of the value, cut between whole characters.
QString refusedStoredId(const QString& key, const QString& id);

// Every byte but letters, digits and "-._~" as "%XX" (a mail link's fields, the check value).
QByteArray percentEncoded(QByteArrayView bytes);

// A request's text in its wire form: Windows-1252 bytes; an escape of a letter, digit or "-._~" is written
// as the character itself and any other escape with upper-case digits; a "%" that starts no escape, and
// every byte that may not stand in a request line (controls, blank, non-ASCII, '"', '#', '<', '>', '\',
// '^', '`', '{', '|', '}') are escaped. Already well-formed text is returned unchanged.
QByteArray wireText(const QString& url);

// The address to hand to the HTTP layer, which sends it as it stands: the wire text with "http://" in front
// when it names no scheme.
QByteArray wireUrl(QByteArrayView wire);

}  // namespace online
