/*
 * Turns text into the bytes of a request or link and checks the record ids that go into them. Two
 * byte classes drive the escaping: the unreserved bytes, and the wider set that may stand raw in a
 * request line. queryValue() escapes a single value, and wireText() normalises a whole address
 * while leaving the escapes of queryValue() as they are. The id checks work on the text itself,
 * without encoding.
 */
#include "online/OnlineUrl.h"

#include "platform/Codec.h"


namespace online {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Bytes that may stand as they are in a request line: the unreserved ones and the URL delimiters.
bool mayStandRaw(unsigned char c) {
    if (isUnreserved(c)) return true;
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
    case '=': case ':': case '@': case '/': case '?': case '[': case ']':
        return true;
    default:
        return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes the byte unsigned so that the shift yields 0 to 15, a valid index: 0xE0 becomes "%E0".
void appendEscaped(QByteArray& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
}

bool hasScheme(QByteArrayView text) {
    const qsizetype sep = text.indexOf(QByteArrayView("://"));
    if (sep <= 0) return false;
    for (qsizetype i = 0; i < sep; ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QByteArray queryValue(const QString& value) {
    const QByteArray bytes = platform::cp1252::encode(value);
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // "&" may stand raw between values but would end this one. "%" is not in the raw set, so a
        // literal one becomes "%25".
        if (mayStandRaw(c) && c != '&') out += ch;
        else appendEscaped(out, c);
    }
    return out;
}

bool isStoredRecordId(const QString& id) {
    constexpr qsizetype kLongest = 19;
    // Empty text passes here, which is why isPageRecordId() tests for it separately.
    if (id.size() > kLongest) return false;
    for (const QChar c : id)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool isPageRecordId(const QString& id, const QString& before) {
    return id == before || (!id.isEmpty() && isStoredRecordId(id));
}

QString refusedStoredId(const QString& key, const QString& id) {
    constexpr qsizetype kShown = 20;
    qsizetype cut = qMin(id.size(), kShown);
    // A pair of UTF-16 units that makes one character is kept whole or left out whole.
    if (cut < id.size() && cut > 0 && id.at(cut - 1).isHighSurrogate() && id.at(cut).isLowSurrogate()) --cut;
    return key + QStringLiteral(" non valido: ") + id.left(cut) + (cut < id.size() ? QStringLiteral("...") : QString());
}

QByteArray percentEncoded(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) out += ch;
        else appendEscaped(out, c);
    }
    return out;
}

QByteArray wireText(const QString& url) {
    const QByteArray bytes = platform::cp1252::encode(url);
    QByteArray out;
    out.reserve(bytes.size() + 16);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '%') {
            // Both digits must lie inside the text, so a trailing "%4" counts as no escape.
            const int hi = i + 2 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(bytes[i + 2]) : -1;
            if (lo < 0) {
                appendEscaped(out, '%');
                // Only the "%" is consumed; what follows is handled on its own, so "%zz" becomes
                // "%25zz".
                continue;
            }
            // "%41" becomes "A", but "%2f" becomes "%2F" and not "/", since a decoded delimiter
            // would change how the address splits.
            const auto decoded = static_cast<unsigned char>(hi * 16 + lo);
            if (isUnreserved(decoded)) out += static_cast<char>(decoded);
            else appendEscaped(out, decoded);
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else if (mayStandRaw(c)) {
            out += static_cast<char>(c);
        } else {
            appendEscaped(out, c);
        }
    }
    return out;
}

QByteArray wireUrl(QByteArrayView wire) {
    return hasScheme(wire) ? wire.toByteArray() : QByteArray("http://") + wire.toByteArray();
}

}  // namespace online
