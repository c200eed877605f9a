/*
 * Exchanges a whole registry with the online service through a posting function supplied by the
 * owner. Both directions build a form body, post it and decode the reply before judging it. An
 * upload escapes its lines first, while a download checks each received line and returns the list
 * only if all of them parse.
 */
#include "archive/RegistrySync.h"

#include "platform/Codec.h"
#include "platform/TextFile.h"

namespace archive {

using platform::Fault;
using platform::failure;

namespace {

QString kindParameter(RegistryKind k) { return k == RegistryKind::Drivers ? QStringLiteral("1") : QStringLiteral("0"); }

int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    return -1;
}

}  // namespace

// Keeps the host as a function, so url() picks up a changed host at the next request.
RegistrySync::RegistrySync(SignedPost post, std::function<QString()> host)
    : m_post(std::move(post)), m_host(std::move(host)) {}

QString RegistrySync::url(const char* page) const { return m_host() + QStringLiteral("/vol/") + QLatin1String(page); }

platform::Result<QStringList> RegistrySync::download(RegistryKind kind, const QString& machineCode) const {
    const QString reply =
        decodeReply(m_post(url("authDown.asp"), QStringLiteral("cm=") + machineCode + QStringLiteral("&tipo=") +
                                                    kindParameter(kind)));
    // "000" on a line of its own, then the copy's lines, whatever ends them.
    QStringList replyLines = platform::text::splitLines(reply);
    // The emptiness test must come first, since takeFirst() needs an element; it also removes the
    // status line, leaving only registry lines.
    if (replyLines.isEmpty() || replyLines.takeFirst() != QLatin1String("000"))
        return failure(Fault::BadReply, QStringLiteral("scaricamento dell'anagrafica rifiutato: ") + reply.left(80));
    QStringList lines;
    for (const QString& line : std::as_const(replyLines)) {
        if (line.isEmpty()) continue;
        // Parsing serves only as a check: the line is passed on as received, and a single bad one
        // rejects the whole copy.
        if (!RegistryLine::parse(line).ok())
            return failure(Fault::BadLine, QStringLiteral("scaricamento dell'anagrafica con una riga danneggiata: ") + line.left(110));
        lines.append(line);
    }
    if (lines.isEmpty()) return failure(Fault::Refused, QStringLiteral("scaricamento dell'anagrafica senza righe"));
    return lines;
}

platform::Status RegistrySync::upload(RegistryKind kind, const QString& machineCode, const QStringList& list) const {
    const QString reply = decodeReply(m_post(url("authUp.asp"), QStringLiteral("cm=") + machineCode +
                                                                  QStringLiteral("&tipo=") + kindParameter(kind) +
                                                                  QStringLiteral("&li=") + encodeText(list)));
    // The entire decoded reply must match, so even a line end after "000" counts as failure.
    if (reply != QLatin1String("000")) return failure(Fault::BadReply, reply);
    return platform::success();
}

QString RegistrySync::encodeText(const QStringList& list) {
    // "%" opens an escape, "+" stands for a blank, and "&" and "=" separate form fields, so none
    // of them may travel bare.
    static const QByteArray escaped = " #%*+<>&'=";
    QString text;
    for (const QString& line : list) text += line + QStringLiteral("\r\n");
    QString out;
    for (char c : platform::cp1252::encode(text)) {
        const auto b = static_cast<unsigned char>(c);
        // Works on the unsigned byte, as a plain char may be negative above 127. A carriage
        // return, 13, becomes "%0D".
        if (b < 32 || b > 127 || escaped.contains(c))
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(c);
    }
    return out;
}

QString RegistrySync::decodeReply(const QString& reply) {
    QString out;
    out.reserve(reply.size());
    for (qsizetype i = 0; i < reply.size(); ++i) {
        const QChar c = reply[i];
        // Needs two hex digits after the percent sign: "%41" gives 4 * 16 + 1 = 65, "A".
        // Incomplete escapes and "%00" give 0 and are copied as they stand.
        const int value = c == u'%' && i + 2 < reply.size() && hexValue(reply[i + 1]) >= 0 && hexValue(reply[i + 2]) >= 0
                              ? hexValue(reply[i + 1]) * 16 + hexValue(reply[i + 2])
                              : 0;
        if (value > 0) {
            out += platform::cp1252::decodeByte(static_cast<unsigned char>(value));
            // Skips the two digits, so a "+" decoded from "%2B" is not turned into a blank
            // afterwards.
            i += 2;
        } else {
            out += c == u'+' ? QChar(u' ') : c;
        }
    }
    return out;
}

}  // namespace archive
