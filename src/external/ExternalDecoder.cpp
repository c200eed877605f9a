/*
 * Converts text files of external refuellings, line by line, into records of date, time, pump,
 * plate, km and litres. Decoding works on start positions and lengths held in the settings. For a
 * separated layout, separatedFields first works these out from the line at hand and writes them
 * into the same settings, and decode then reads them as it would a fixed layout. The settings are
 * therefore changed by decoding, and the two steps must run in this order on the same cleaned
 * line. A line that does not fit leaves by a thrown Stop and ends with an empty record.
 */
#include "external/ExternalDecoder.h"

#include "external/ExternalImport.h"
#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <optional>
#include <vector>

namespace external {

namespace {

constexpr int kMaxLine = 999, kMaxFields = 99, kMaxPlate = 19, kMaxPosition = 999;

const char* const kRejected = "(RIGA SCARTATA)";

// Ends a decoding: with a reject text, or silently (a positional setting that is no number).
struct Stop {
    // When empty, the status that decode set at its start stays in the result.
    QString status;
};

// Plain 0 to 9 only; QChar's own test would also accept the digits of other scripts.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// The characters from 1-based `p` on, at most `n`; p <= 0 counts as 1, characters past the end are missing.
QString textAt(const QString& line, int p, int n) {
    // On "ABCDE", position 0 with length 2 gives "AB", and position 4 with length 5 gives "DE".
    if (p <= 0) p = 1;
    if (n <= 0 || p > line.size()) return {};
    return line.mid(p - 1, n);
}
// Outside the line this gives a null character, which is no digit, so the counting loops below
// stop at the line's end by themselves.
QChar charAt(const QString& line, int p) { return p >= 1 && p <= line.size() ? line[p - 1] : QChar(); }

// Settings are added to one another and to positions in the line: a number far beyond any line is held at a
// bound that still lies beyond every line, so that the sums cannot overflow and end as they would have.
constexpr int kSettingBound = 100 * kMaxLine;
// The bound is 100 x 999 = 99900, so a setting of 2000000000 becomes 99900 and adding a few of
// them stays far inside an int.
int bounded(int n) { return std::clamp(n, -kSettingBound, kSettingBound); }

// A field setting: a whole number, anything else 0.
int fieldSetting(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? bounded(n) : 0;
}

// A start position as three digits; one before the line's start or past what a setting holds rejects the line.
QString threeDigits(int p) {
    if (p < 0 || p > kMaxPosition) throw Stop{QString::fromLatin1(kRejected)};
    // Adding 1000 and dropping the first digit keeps the leading zeros: 7 becomes 1007 and then
    // "007".
    return QString::number(p + 1000).mid(1);
}

// Works on one line and keeps references to the settings and the result, so both must outlive it.
class Decoder {
public:
    Decoder(DecoderSettings& s, DecodedLine& out) : m_s(s), m_out(out) {}

    // Finds where each field starts and turns the field settings (field number, offset, length)
    // into the dal and al positions that decode reads. Every line has its own positions, so they
    // are written anew each time.
    void separatedFields(const QString& raw) {
        QString line = raw;
        // Blanks go from inside the fields too, so the positions hold only for this cleaned line,
        // which is why decode must be given m_out.line.
        line.remove(u' ').remove(u'\n').remove(u'\r');
        m_out.line = line;
        m_line = line;
        // One entry more than the field limit, because fields are counted from 1 and entry 0 is
        // not used.
        m_starts.assign(kMaxFields + 1, 0);  // cleared for every line
        m_starts[1] = 1;
        set("NumCaratteri", QStringLiteral("VAR"));
        const QString sep = m_s.value(QStringLiteral("Separatore"));
        m_fields = 1;
        for (int i = 1; i <= line.size(); ++i) {
            // "A;BC;D" gives the starts 1, 3 and 6. With a separator setting that is not exactly
            // one character, the whole line is field 1.
            if (sep.size() != 1 || line[i - 1] != sep[0]) continue;
            if (m_fields == kMaxFields) throw Stop{QString::fromLatin1(kRejected)};
            m_starts[size_t(++m_fields)] = i + 1;
        }
        m_out.fieldCount = m_fields;
        set("NumeroCampi", QString::number(m_fields));

        const struct {
            const char* name;
            const char* mask;
            const char* error;
        } timed[] = {{"Giorno", "giornoMask", "(ERR MASK GIORNO)"},
                     {"Mese", "meseMask", "(ERR MASK MESE)"},
                     {"Anno", "annoMask", "(ERR MASK ANNO)"},
                     {"Ore", "oreMask", "(ERR MASK ORE)"},
                     {"Minuti", "minutiMask", "(ERR MASK MINUTI)"}};
        for (const auto& t : timed) {
            const QString name = QLatin1String(t.name);
            const int n = fieldSetting(field("campo" + name));
            int p = entry(n, true);
            // The search for mask characters is bounded by the next field's start, or by the
            // position after the line for the last field.
            const int limit = n + 1 <= m_fields ? m_starts[size_t(n + 1)] : line.size() + 1;
            // Each mask character is looked for in turn and stepped over. In "12/05/2024" the mask
            // "/" leads to position 4, the month, and "//" to position 7, the year. An empty mask
            // stays at the field's start.
            for (QChar m : m_s.value(QLatin1String(t.mask))) {
                while (charAt(line, p) != m && p < limit) ++p;
                if (charAt(line, p) != m) throw Stop{QString::fromLatin1(t.error)};
                ++p;
            }
            p += fieldSetting(field("campo" + name + "Dal"));
            set("dal" + name, threeDigits(p));
            const QString length = field("campo" + name + "Num");
            set("al" + name, length);
            // No length, or one that is no number, means counting the digits found: "5/6/2024"
            // gives a month of length 1, which decode then pads.
            if (fieldSetting(length) == 0) {
                int count = 0;
                while (isDigit(charAt(line, p + count))) ++count;
                set("al" + name, QString::number(count));
            }
        }
        // Start of the field plus its offset. Field 0 counts as start 0, so its offset is a
        // position in the line itself: 0 + 12 is character 12, while field 3 starting at 6 with
        // offset 2 gives 8.
        const auto startOf = [&](const QString& value, bool required = true) {
            return entry(fieldSetting(field("campo" + value)), required) + fieldSetting(field("campo" + value + "Dal"));
        };
        set("dalKm", threeDigits(startOf(QStringLiteral("Km"))));
        set("alKm", field("campoKmNum"));
        set("dalTarga", threeDigits(startOf(QStringLiteral("Targa"))));
        set("alTarga", field("campoTargaNum"));
        // A length of exactly "0" has the litres measured in the line. With "." for thousands,
        // "1.250,75" at position 1 gives a length of 5 and two decimals from position 7.
        if (field("campoLitriNum") == QLatin1String("0")) {
            const int p = startOf(QStringLiteral("Litri"));
            set("dalLitri", threeDigits(p));
            const QString thousands = m_s.value(QStringLiteral("Separatore1000"));
            int q = p;
            while (isDigit(charAt(line, q)) || (thousands.size() == 1 && charAt(line, q) == thousands[0])) ++q;
            set("alLitri", QString(QString::number(q - p + 10)[1]));
            set("alDecimi", QStringLiteral("0"));
            // Only a comma or a dot right after the whole litres announces decimals; without one
            // their length stays 0 and decode writes "00".
            const QChar after = charAt(line, q);
            if (after == u',' || after == u'.') {
                set("dalDecimi", threeDigits(q + 1));
                set("alDecimi", QStringLiteral("1"));
                if (isDigit(charAt(line, q + 2))) set("alDecimi", QStringLiteral("2"));
            } else {
                set("dalDecimi", QStringLiteral("000"));
            }
        } else {
            set("dalLitri", threeDigits(startOf(QStringLiteral("Litri"))));
            set("alLitri", field("campoLitriNum"));
            set("dalDecimi", threeDigits(startOf(QStringLiteral("Decimi"))));
            set("alDecimi", field("campoDecimiNum"));
        }
        // Rules with a blank text test nothing, so the field they name need not be in the line.
        const QString must = field("campoCaratteriFix"), mustNot = field("campoCaratteriFixNo");
        set("dalCaratteriFissi", threeDigits(entry(fieldSetting(field("campoCaratteri")), !blank(must)) +
                                             fieldSetting(field("campoCaratteriDal"))));
        set("caratteriFissi", must);
        set("dalCaratteriFissiNo", threeDigits(entry(fieldSetting(field("campoCaratteriNo")), !blank(mustNot)) +
                                               fieldSetting(field("campoCaratteriDalNo"))));
        set("caratteriFissiNo", mustNot);
        // Each pump from 90 to 98 has a text that must be there and one that must not. The field
        // is required only if one of the two is filled in, so unused pumps never reject a line.
        for (int pump = 90; pump <= 98; ++pump) {
            const QString n = QString::number(pump);
            const QString yes = field("pompa" + n + "Fix"), no = field("pompa" + n + "noFix");
            const bool used = !blank(yes) || !blank(no);
            set("dalPompa" + n, threeDigits(entry(fieldSetting(field("campoPompa" + n)), used) +
                                            fieldSetting(field("campoPompa" + n + "Dal"))));
            set("maskP" + n, yes);
            set("maskNoP" + n, no);
            set("edit" + n + "Fix", field("edit" + n));
        }
    }

    // Cuts the line by the dal and al settings and joins the parts with semicolons. The parts are
    // also kept one by one in m_out, so after a stop it holds those found up to then.
    QString decode(const QString& line) {
        m_line = line;
        m_out.line = line;
        // Set before the first position is read, since a setting that is no number stops the
        // decoding without a text of its own.
        m_out.status = kDecodingStatus;
        m_out.labelsWritten = true;
        m_out.date = m_out.time = m_out.pump = m_out.plate = m_out.km = m_out.litres = QString();

        // The compared piece is as long as the rule's text, so a line that ends too early differs
        // from it: that passes this test but fails the next one.
        const QString mustNot = field("caratteriFissiNo");
        if (!blank(mustNot) && textAt(line, position("dalCaratteriFissiNo"), int(mustNot.size())) == mustNot)
            throw Stop{QString::fromLatin1(kRejected)};
        const QString must = field("caratteriFissi");
        if (!blank(must) && textAt(line, position("dalCaratteriFissi"), int(must.size())) != must)
            throw Stop{QString::fromLatin1(kRejected)};

        // The pad depends on the length in the settings: a day of length 1 turns "5" into "05", a
        // year of length 2 turns "24" into "2024".
        const auto part = [&](const char* name, int padLength, const char* pad) {
            const int length = position(QStringLiteral("al") + QLatin1String(name));
            const QString text = textAt(line, position(QStringLiteral("dal") + QLatin1String(name)), length);
            return (length == padLength ? QLatin1String(pad) : QLatin1String()) + text;
        };
        const QString day = part("Giorno", 1, "0");
        const QString month = part("Mese", 1, "0");
        const QString year = part("Anno", 2, "20");
        m_out.date = day + u'/' + month + u'/' + year;
        const QString hours = part("Ore", 1, "0");
        const QString minutes = part("Minuti", 1, "0");
        m_out.time = hours + u':' + minutes;

        const QString pumpSetting = m_s.value(QStringLiteral("NumeroPompa"));
        // "99" means that the line decides the pump; any other setting is itself the pump number.
        if (pumpSetting == QLatin1String("99")) {
            QString chosen;
            // The lowest pump with a fitting rule wins. A rule whose pump text is empty chooses
            // nothing, and the search goes on.
            for (int pump = 90; pump <= 98 && chosen.isEmpty(); ++pump) {
                const QString n = QString::number(pump);
                const QString no = field("maskNoP" + n), yes = field("maskP" + n);
                // The forbidden text is tested first: its absence alone selects the pump, and the
                // required text is looked at only when it is present.
                if (!blank(no) && textAt(line, position("dalPompa" + n), int(no.size())) != no)
                    chosen = field("edit" + n + "Fix");
                else if (!blank(yes) && textAt(line, position("dalPompa" + n), int(yes.size())) == yes)
                    chosen = field("edit" + n + "Fix");
            }
            if (chosen.isEmpty()) throw Stop{QStringLiteral("(NO NUM.POMPA)")};
            m_out.pump = chosen;
        } else {
            m_out.pump = pumpSetting;
        }

        const int plateLength = position(QStringLiteral("alTarga"));
        if (plateLength > kMaxPlate) throw Stop{QString::fromLatin1(kRejected)};
        // Letters become capitals and whatever is not A to Z or a digit is dropped: "ab-123 cd"
        // becomes "AB123CD".
        for (QChar c : textAt(line, position(QStringLiteral("dalTarga")), plateLength)) {
            if (isDigit(c) || (c >= u'A' && c <= u'Z')) m_out.plate += c;
            else if (c >= u'a' && c <= u'z') m_out.plate += c.toUpper();
        }

        const QString thousands = m_s.value(QStringLiteral("Separatore1000"));
        const int kmLength = position(QStringLiteral("alKm"));
        const int kmStart = position(QStringLiteral("dalKm"));
        if (kmLength != 0) {
            // Takes the last six characters of the field: start 10 and length 8 cover 10 to 17, of
            // which 12 to 17 are read.
            m_out.km = textAt(line, kmStart + kmLength - 6, 6);
        } else {
            QString collected;
            if (thousands.size() == 1) {
                const QString sep = m_s.value(QStringLiteral("Separatore"));
                // Begins at 1 at the earliest, because position 0 would add a null character, at
                // which leadingNumber stops with 0.
                for (int p = std::max(kmStart, 1); p <= line.size(); ++p) {
                    const QChar c = charAt(line, p);
                    if (sep.size() == 1 && c == sep[0]) break;
                    if (c != thousands[0]) collected += c;
                }
            } else {
                collected = textAt(line, kmStart, 7);
            }
            qint64 km = leadingNumber(collected);
            // The added million keeps the leading zeros: 12345 becomes 1012345 and then "012345".
            // A reading of 1234567 is left as it is and loses its first digit, giving "234567".
            if (km < 1000000) km += 1000000;
            m_out.km = QString::number(km).mid(1, 6);
        }

        // The zeros in front and the cut to four characters give a fixed width: "85" becomes
        // "000085" and then "0085".
        QString whole = QStringLiteral("0000") + textAt(line, position(QStringLiteral("dalLitri")),
                                                        position(QStringLiteral("alLitri")));
        // Removed before the cut, or the separator would take the place of a digit: "1.250" must
        // give "1250", not ".250".
        if (!thousands.isEmpty()) whole.remove(thousands);
        whole = whole.right(4);
        // One decimal is a tenth and gets a zero, so "5" becomes "50"; any length from two on
        // reads two characters.
        const int decimals = position(QStringLiteral("alDecimi"));
        QString dec;
        if (decimals == 0)
            dec = QStringLiteral("00");
        else if (decimals == 1)
            dec = textAt(line, position(QStringLiteral("dalDecimi")), 1) + u'0';
        else
            dec = textAt(line, position(QStringLiteral("dalDecimi")), 2);
        m_out.litres = whole + u',' + dec;
        return m_out.date + u';' + m_out.time + u';' + m_out.pump + u';' + m_out.plate + u';' + m_out.km + u';' +
               m_out.litres;
    }

private:
    QString field(const QString& key) const { return m_s.value(key); }
    QString field(const char* key) const { return m_s.value(QLatin1String(key)); }
    void set(const QString& key, const QString& value) { m_s.values.insert(key, value); }
    void set(const char* key, const QString& value) { m_s.values.insert(QLatin1String(key), value); }

    // The start of field `n` in this line; a field the layout needs and the line lacks rejects the line.
    int entry(int n, bool required) const {
        if (n <= 0) return 0;
        // The missing field is an error only when a filled-in rule or value needs it; otherwise it
        // counts as start 0.
        if (n > m_fields || n > kMaxFields) {
            if (required) throw Stop{QString::fromLatin1(kRejected)};
            return 0;
        }
        return m_starts[size_t(n)];
    }

    // A positional setting: a whole number once trimmed, or the decoding stops without a reject text.
    int position(const QString& key) const {
        bool ok = false;
        const int n = field(key).trimmed().toInt(&ok);
        if (!ok) throw Stop{};
        return bounded(n);
    }
    int position(const char* key) const { return position(QLatin1String(key)); }

    // Skips blanks, takes one sign and reads digits up to the first other character; without
    // digits the result is 0.
    static qint64 leadingNumber(const QString& text) {
        int i = 0;
        while (i < text.size() && text[i] == u' ') ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
        qint64 n = 0;
        // Stops once the number has nine digits, so a long run of digits cannot overflow.
        for (; i < text.size() && isDigit(text[i]) && n < 100000000; ++i) n = n * 10 + (text[i].unicode() - u'0');
        return negative ? -n : n;
    }

    DecoderSettings& m_s;
    DecodedLine& m_out;
    QString m_line;
    std::vector<int> m_starts;
    int m_fields = 0;
};

}  // namespace

// An empty record tells the caller that the line was rejected; out.status says why when the stop
// carried a text. Lines longer than 999 characters are refused before any setting is touched.
DecodedLine decodeExternalLine(const QString& line, DecoderSettings& settings) {
    DecodedLine out;
    out.line = line;
    Decoder d(settings, out);
    try {
        if (line.size() > kMaxLine) throw Stop{QString::fromLatin1(kRejected)};
        QString decoded = line;
        if (settings.separated) {
            d.separatedFields(line);
            decoded = out.line;
        }
        out.record = d.decode(decoded);
    } catch (const Stop& stop) {
        out.record.clear();
        if (!stop.status.isEmpty()) out.status = stop.status;
    }
    return out;
}

// Reads the whole file, decodes it line by line and writes the accepted records to a new file. A
// non-empty failure in the result means that the conversion did not succeed; records is true only
// when at least one line was accepted.
Conversion convertExternalFile(const QString& path, DecoderSettings& settings, const ConversionHooks& hooks) {
    Conversion result;
    const auto& log = hooks.log;
    log(QStringLiteral("Importazione file:") + path);
    log(QStringLiteral("Attendere...."));
    QFile in(path);
    if (const auto opened = platform::openForReading(in); !opened.ok()) {
        log(QStringLiteral("Impossibile aprire il file:") + opened.error().detail);
        result.failure = opened.error().detail;
        return result;
    }
    // The whole file is read before the converted one is begun: a file read in part would be converted in part.
    const auto read = platform::readToEnd(in, kExternalLargestFile);
    if (!read.ok()) {
        log(platform::unreadMessage(read.error()));
        result.failure = read.error().detail;
        return result;
    }
    // A byte-order mark is no text of the first line.
    const QByteArrayView bytes = platform::text::withoutByteOrderMark(read.value());
    QFile out;
    if (const auto made = createConvertedFile(path, out); !made.ok()) {
        log(QStringLiteral("Impossibile creare il file:") + made.error().detail);
        result.failure = made.error().detail;
        return result;
    }
    // The name is asked of the opened file, since createConvertedFile chooses it.
    const QString outPath = platform::openedName(out);
    result.file = outPath;
    const QString sampleKey = QStringLiteral("RigaEsempio");
    int valid = 0, rejected = 0;
    QString writeFailure;  // the first failed write: the file and the system's reason
    // Lines end at CR, LF or a byte 0xFF; a last line without an end is converted like the others.
    qsizetype start = 0;
    // Runs one step past the last byte, which closes a last line without an end.
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != '\xff') continue;
        const QString line = platform::cp1252::decode(QByteArrayView(bytes).sliced(start, i - start));
        start = i + 1;
        // Drops the empty piece between CR and LF as well as very short lines; they count neither
        // as valid nor as rejected.
        if (line.size() < 5) continue;
        // Each line is decoded as the sample line; a separated-fields layout keeps it cleaned.
        settings.values.insert(sampleKey, line);
        const DecodedLine decoded = decodeExternalLine(line, settings);
        if (settings.separated) settings.values.insert(sampleKey, decoded.line);
        if (hooks.decoded) hooks.decoded(decoded);
        if (!decoded.record.isEmpty()) {
            const QByteArray bytesOut = platform::cp1252::encode(decoded.record) + "\r\n";
            // After the first failed write nothing more is written, and the first reason is kept;
            // the remaining lines are still decoded and passed to the hook.
            if (writeFailure.isEmpty() && out.write(bytesOut) != bytesOut.size()) writeFailure = platform::failedFile(out);
            ++valid;
        } else {
            log(QStringLiteral("Scartata:") + line);
            ++rejected;
        }
    }
    // Written data may wait in the buffer, so a full disk can show only here; the flush is tested
    // before the file is closed.
    if (writeFailure.isEmpty() && !out.flush()) writeFailure = platform::failedFile(out);
    out.close();
    if (!writeFailure.isEmpty()) {
        // A converted file written in part is no batch: the run stops and tells it, never "no data".
        log(QStringLiteral("Errore di scrittura del file:") + writeFailure);
        result.failure = writeFailure;
        return result;
    }
    log(QStringLiteral("Importazione terminata"));
    log(QStringLiteral("Righe valide:") + QString::number(valid));
    log(QStringLiteral("Righe scartate:") + QString::number(rejected));
    log(QStringLiteral("Creato file:") + outPath);
    result.records = valid > 0;
    return result;
}

}  // namespace external
