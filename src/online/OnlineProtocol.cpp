/*
 * Builds the texts of the login and of the signed requests. The key that sessionKeyFromLoginReply
 * takes from the login reply and the text that signedQuery cuts from a request both feed
 * seckeyToken, and withSeckey appends the resulting token to the request. Nothing is stored
 * between calls.
 */
#include "online/OnlineProtocol.h"

#include "online/OnlineUrl.h"

namespace online {
namespace {

// Padding to two digits (10 gives "0A") keeps every part of the token at its fixed position.
QByteArray hexByte(quint8 b) { return QByteArray::number(b, 16).toUpper().rightJustified(2, '0'); }

qsizetype after(QByteArrayView text, QByteArrayView what) {
    const qsizetype at = text.indexOf(what);
    return at < 0 ? -1 : at + what.size();
}

}  // namespace

std::optional<QByteArray> signedQuery(QByteArrayView url, Method method) {
    qsizetype from = after(url, ".asp");
    if (from < 0) from = method == Method::Get ? url.indexOf('?') : after(url, ".php");
    // A request ending in ".asp" passes with an empty text: the check bytes A and B then stay at
    // their seeds.
    if (from < 0) return std::nullopt;
    return url.sliced(from).toByteArray();
}

QByteArray seckeyToken(QByteArrayView sessionKey, QByteArrayView query, QByteArrayView url,
                       const OnlineSecrets& secrets) {
    quint8 a = secrets.seedA;
    quint8 b = secrets.seedB;
    for (qsizetype i = 0; i < query.size(); ++i) {
        if (i % 2 == 0) a ^= static_cast<quint8>(query[i]);
        else b ^= static_cast<quint8>(query[i]);
    }
    const QByteArray key = sessionKey.toByteArray();
    const QByteArray t = key.left(4) + hexByte(a) + key.mid(4, 4) + hexByte(b) + "00";

    constexpr qsizetype kArea = 19;
    QByteArray area(kArea, '\0');
    for (qsizetype i = 0; i < qMin(kArea, url.size()); ++i) area[i] = url[i];
    for (qsizetype i = 0; i < qMin(kArea, t.size()); ++i) area[i] = t[i];
    if (t.size() < kArea) area[t.size()] = '\0';
    quint8 c = secrets.seedC;
    // With an eight-character key t is 14 long, so this folds in t from offset 4, the NUL at 14
    // and url bytes 15 to 18.
    for (qsizetype i = 4; i < kArea; ++i) c ^= static_cast<quint8>(area[i]);
    return t + hexByte(c);
}

QByteArray withSeckey(QByteArrayView url, QByteArrayView token) {
    const QByteArray joint = url.contains('?') ? QByteArray("&seckey=") : QByteArray("?seckey=");
    return url.toByteArray() + joint + percentEncoded(token);
}

std::optional<QByteArray> sessionKeyFromLoginReply(QByteArrayView reply) {
    // Eleven characters at least: a shorter reply cannot hold the eight characters that every token needs.
    if (reply.size() < 11 || reply[2] != ',' || reply[5] != ',' || reply[8] != ',') return std::nullopt;
    QByteArray key;
    // Skips the commas: "AB,12,CD,34" gives "AB12CD34".
    for (qsizetype at : {0, 3, 6, 9}) key += reply.sliced(at, 2);
    return key;
}

QByteArray loginRequest(QByteArrayView url, const OnlineHosts& hosts, const QString& machineCode) {
    const qsizetype vol = url.indexOf(QByteArrayView("/vol"));
    // Cutting at "/vol" sends the login to the same host as the request it serves.
    const QByteArray host = vol >= 0 ? url.first(vol).toByteArray() : wireText(hosts.onlineService);
    return host + "/vol/auth.asp?p=" + queryValue(machineCode);
}

}  // namespace online
