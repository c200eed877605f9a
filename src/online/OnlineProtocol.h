#pragma once

#include "online/OnlineHosts.h"
#include "online/OnlineSecrets.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

namespace online {

// The text rules of the online service's login and of its signed requests. All texts here are wire text
// (see OnlineUrl.h): what is signed is what is sent.

enum class Method { Get, Post };

// The part of a request that its check value covers: the text after the first ".asp"; failing that, for a
// GET the text from the first "?" on (the "?" included), for a POST the text after the first ".php".
// Nothing when the request has none of them: such a request is not sent.
std::optional<QByteArray> signedQuery(QByteArrayView url, Method method);

// The 16-character check value of a request: key characters 1-4, check byte A, key characters 5-8, check
// byte B, "00", check byte C. A and B are their seeds XOR every byte of `query` at an even, respectively odd,
// offset. C is its seed XOR bytes 4 to 18 of a 19-byte area that holds `url` (zeros after its end) with the
// first 14 characters and a NUL written over its start: the service checks exactly that coverage.
QByteArray seckeyToken(QByteArrayView sessionKey, QByteArrayView query, QByteArrayView url,
                       const OnlineSecrets& secrets);

// `url` with "&seckey=" (when it already has a query) or "?seckey=" and the token as a query value.
QByteArray withSeckey(QByteArrayView url, QByteArrayView token);

// The session key in a login reply of four two-character groups separated by commas ("AB,12,CD,34..."):
// its eight characters in order, or nothing when the reply has not that form.
std::optional<QByteArray> sessionKeyFromLoginReply(QByteArrayView reply);

// The login request for a request text: the text before its first "/vol" (a scheme, when present, stays), or
// the online service host when it has none, followed by "/vol/auth.asp?p=" and the customer code.
QByteArray loginRequest(QByteArrayView url, const OnlineHosts& hosts, const QString& machineCode);

}  // namespace online
