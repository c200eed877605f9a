#define QT_USE_QSTRINGBUILDER
#include "reports/TankHistoryReport.h"

#include <optional>

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "reports/CollectionPass.h"
#include "reports/KeptArchive.h"
#include "reports/CsvField.h"
#include "reports/ReportFields.h"
#include "reports/ReportHeading.h"
#include "reports/ReportNumbers.h"
#include "reports/RepeatedRefuellings.h"
#include "reports/SortedTextList.h"
#include "tanks/DecimalText.h"

#include <QtCore/QFile>

#include <cmath>

namespace reports {

namespace {

using fields::cols;
using fields::isBlank;
using fields::lenient;
using fields::strict;

constexpr const char* kReportCsv = "report.csv";
constexpr const char* kReportOnlineCsv = "reportOnline.csv";
constexpr const char* kCorrectedArchive = "newsav.txt";
constexpr double kNoReport = -1.0;  // `LastReportTotals` marker of a run that did not finish

// An archive line's text: a record of plain ASCII (the same in UTF-16 unit by unit) widened into `wide`, any
// other line decoded into `decoded`. The view lasts while both do.
QStringView recordText(const archive::RecordReader::RawLine& line, char16_t (&wide)[archive::ArchiveRecordLine::kLength],
                       QString& decoded) {
    using archive::ArchiveRecordLine;
    if (line.bytes.size() == ArchiveRecordLine::kLength) {
        unsigned high = 0;
        for (qsizetype i = 0; i < ArchiveRecordLine::kLength; ++i) {
            const auto byte = static_cast<unsigned char>(line.bytes[i]);
            high |= byte;
            wide[i] = byte;
        }
        if (high < 0x80) return QStringView(wide, ArchiveRecordLine::kLength);
    }
    platform::cp1252::decodeInto(line.bytes, decoded);
    return decoded;
}

QStringView blanks(int n) {
    static const QString many(100, QLatin1Char(' '));
    return QStringView(many).left(n);
}

int dateNumber(const QDate& d) { return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0; }

QStringView withoutTrailingBlanks(QStringView text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
    return text.left(n);
}

// The decimal digits of n >= 0, at least `width` of them (zeros before), appended.
void appendDigits(QString& out, qint64 n, int width) {
    char16_t text[24];
    int at = 24;
    do {
        text[--at] = char16_t(u'0' + n % 10);
        n /= 10;
    } while (n > 0 && at > 0);
    while (24 - at < width && at > 0) text[--at] = u'0';
    out.append(reinterpret_cast<const QChar*>(text + at), 24 - at);
}

// Five integer digits (more for 100,000 litres or more, never cut), the separator, two decimals, appended.
void appendStockDigits(QString& out, qint64 hundredths, QStringView separator) {
    hundredths = std::llabs(hundredths);
    appendDigits(out, hundredths / 100, 5);
    out += separator;
    appendDigits(out, hundredths % 100, 2);
}

QString digits(qint64 hundredths, const QString& separator) {
    QString text;
    appendStockDigits(text, hundredths, separator);
    return text;
}

// A register quantity in hundredths: either separator is the decimal point (`LocalizeDecimalSeparator`, then a
// read).
std::optional<qint64> quantity(QStringView text) { return tanks::parseHundredths(text.toString()); }

// The refuelling key of an accepted record line (its month already repaired), into `k`.
void refuellingKey(QStringView w, qint64 offset, QString& k) {
    k.resize(0);
    k += w.mid(34, 4) + QLatin1Char('/') + w.mid(38, 2) + u'/' + w.mid(40, 2) + u' ' + w.mid(28, 2) + u':' + w.mid(31, 2);
    k += blanks(5) + w.mid(5, 4) + blanks(5) + w.mid(0, 4) + blanks(6) + w.mid(10, 6) + blanks(5) + w.mid(20, 7);
    k += blanks(6) + w.mid(17, 2) + QLatin1String(" *");
    appendDigits(k, offset, 1);
}

// The register key of a movement line: date and time, then the line from its kind letter on.
QString registerKey(const QString& l) {
    return l.mid(3, 4) + QLatin1Char('/') + l.mid(7, 2) + u'/' + l.mid(9, 2) + u' ' + l.mid(12, 2) + u':' + l.mid(15, 2) + u' ' +
           l.mid(18);
}

class TankRun {
public:
    TankRun(ReportEnvironment& env, const TankHistoryRequest& r);
    ~TankRun() { m_env.report.lines.setExporting(false); }
    ReportOutcome go();

private:
    ReportRequest historyRequest() const;
    bool setUp(bool archiveOpened);
    bool readArchive(archive::RecordReader& reader);
    bool handleLine(const archive::RecordReader::RawLine& line);
    bool readRegister();
    void walk();
    void registerEntry(const QString& key, qint64 before);
    bool refuellingEntry(const QString& key);
    void appendDate(QString& out, QStringView key) const;
    void startLine();
    void summaryLine(qint64 stock);
    void close();
    void stop(const QString& why);

    QString message(int n) const { return m_env.messages.text(n); }
    QString fixed(double x, int precision) const { return numbers::fixed2(x, precision, m_env.systemDecimalSeparator); }
    // The same of a quantity in hundredths: the shortest text of h / 100 is h's own decimal value, so the only
    // rounding is the one at `precision`.
    QString fixedHundredths(qint64 hundredths, int precision) const {
        return fixed(double(hundredths) / 100.0, precision);
    }
    const QString& sep() const { return m_env.decimalSeparator; }
    QString stockDigits(qint64 s) const { return digits(s, sep()); }
    // The sign ("-" below zero, else "+") and the stock's digits, appended.
    void appendStock(QString& out, qint64 s) const {
        out += s < 0 ? u'-' : u'+';
        appendStockDigits(out, s, sep());
    }
    QString startStockText(qint64 s) const;
    void keep(QStringView line) {
        if (m_run.correcting()) m_run.correctedArchive.writeLine(line);
    }

    ReportEnvironment& m_env;
    const TankHistoryRequest& m_r;
    ReportRun m_run;
    ReportOutcome m_outcome;
    const int m_reportFrom;
    const int m_pumpFrom;
    const int m_pumpTo;
    SortedTextList m_list;  // `TankHistoryList`

    // The running stock and the totals in hundredths of a litre, as the records and the register write them: a
    // sum of thousands of refuellings stays on the hundredth they add up to.
    qint64 m_stock = 0;
    qint64 m_deliveries = 0;
    qint64 m_dispensed = 0;
    bool m_before = true;
    bool m_startPending = true;
    qint64 m_startStock = 0;
    QString m_startStockText;
    QString m_previousKey;  // the last refuelling taken
    StoredRecords m_stored{m_run};  // what a copy is judged by
    // Room reused line after line: the record as read, its key, the texts of an entry.
    QString m_decoded, m_work, m_key, m_date, m_stockText, m_row, m_line;
    const archive::RecordReader* m_reader = nullptr;  // the archive as this run reads it
    std::optional<platform::Status> m_restRead;  // whether the archive reads to its end from the first damaged line
    qint64 m_totalsOnly = 0;  // hundredths dispensed since the last totals-only summary
};

TankRun::TankRun(ReportEnvironment& env, const TankHistoryRequest& r)
    : m_env(env), m_r(r), m_run(env, historyRequest()), m_reportFrom(dateNumber(r.reportFrom)),
      m_pumpFrom(lenient(QStringView(r.pumps.from).trimmed())), m_pumpTo(lenient(QStringView(r.pumps.to).trimmed())) {
    m_outcome.lastReportTotals = {0, 0, 0, 0, kNoReport, 0};
    m_env.report.lines.setExporting(r.exportMarked);
}

ReportRequest TankRun::historyRequest() const {
    ReportRequest h;
    h.archive = ReportArchive::Cumulative;
    h.fromDate = m_r.fromDate;
    h.fromTime = m_r.fromTime;
    h.toDate = m_r.toDate;
    h.toTime = m_r.toTime;
    h.pumps = m_r.pumps;
    h.windowCaption = m_r.windowCaption;
    return h;
}

QString TankRun::startStockText(qint64 s) const { return (s < 0 ? QStringLiteral("-") : QString()) + digits(s, sep()); }

ReportOutcome TankRun::go() {
    archive::RecordReader reader;
    if (m_run.correcting()) m_run.correctedFrom = platform::AppendedFileMark::take(m_run.archivePath);
    const bool opened = reader.open(m_run.archivePath).ok();
    if (!setUp(opened)) return m_outcome;
    if (!readArchive(reader) || !readRegister()) return m_outcome;
    walk();
    close();
    return m_outcome;
}

bool TankRun::setUp(bool archiveOpened) {
    auto& dialogs = m_env.services.dialogs;
    const QString tmp = m_env.settings.localTmpFiles;
    if (!m_run.reportCsv.open(tmp + QLatin1String(kReportCsv)).ok()) {
        dialogs.showMessage(message(722));
        return false;
    }
    if (m_env.settings.intestazioneXLS == QLatin1String("SI")) m_run.reportCsv.write(message(728));
    // The cloud stock page posts reportOnline.csv and the wizard copies newsav.txt over the archive: neither
    // may stay behind from an earlier report when it cannot be written now.
    const auto failed = [&](ReportOutputFile& file, const QString& path, const platform::Error& e) {
        file.discard();
        QFile::remove(path);
        m_run.reportCsv.discard();
        m_env.services.log.logEvent(0, e.detail);
        dialogs.messageBox(e.detail, message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return false;
    };
    const QString online = m_env.services.folder.find(QLatin1String(kReportOnlineCsv));
    if (const auto o = m_run.reportOnlineCsv.open(online); !o.ok()) return failed(m_run.reportOnlineCsv, online, o.error());
    if (m_run.correcting()) {
        const QString path = tmp + QLatin1String(kCorrectedArchive);
        if (const auto o = m_run.correctedArchive.open(path); !o.ok()) {
            m_run.reportOnlineCsv.discard();
            QFile::remove(online);
            return failed(m_run.correctedArchive, path, o.error());
        }
    }
    m_env.report.lines.resetLineCount();
    if (!archiveOpened) {
        dialogs.messageBox(archiveName(ReportArchive::Cumulative) + message(96), message(3), platform::Dialogs::OkOnly,
                           platform::Dialogs::Critical);
        return false;
    }
    if (m_env.status) m_env.status(message(196));
    m_env.report.lines.clear();

    m_run.addLine(QString());
    m_run.addLine(m_r.windowCaption);
    m_run.addLine(QString());
    if (m_run.correcting()) m_run.addLine(message(681) + m_env.report.litresCorrection.percentText + QLatin1Char(')'));
    m_run.addLine(QLatin1String("  ") + message(620) + headingDate(m_r.reportFrom) + QLatin1Char(' ') + message(199) +
                  QLatin1Char(' ') + headingDate(m_r.reportTo));
    QString pumps = QLatin1Char('(') + message(622);
    for (int p = 1; p <= 99; ++p)
        if (m_env.pumps.tank(p) == m_r.tank) pumps += QString::number(p) + QLatin1Char(' ');
    pumps += QLatin1Char(')');
    m_run.addLine(QLatin1String("  ") + message(621) + QLatin1Char(' ') + QString::number(m_r.tank) + QLatin1Char(' ') +
                  m_r.tankListText.mid(3, 50) + QLatin1Char(' ') + pumps);
    m_run.addLine(QString());
    m_run.addLine(message(m_r.totalsOnly ? 723 : 623));
    return true;
}

bool TankRun::readArchive(archive::RecordReader& reader) {
    m_reader = &reader;
    archive::RecordReader::RawLine line;
    while (reader.next(line))
        if (!handleLine(line)) return false;
    // A read error is not the archive's end: the report stops, newsav.txt and reportOnline.csv go.
    if (!reader.status().ok()) {
        stop(reader.status().error().detail);
        return false;
    }
    m_run.correctedFrom.size = reader.position();
    return true;
}

bool TankRun::handleLine(const archive::RecordReader::RawLine& line) {
    using archive::ArchiveRecordLine;
    char16_t wide[ArchiveRecordLine::kLength];
    const QStringView text = recordText(line, wide, m_decoded);
    QString& work = m_work;
    work.setUnicode(reinterpret_cast<const QChar*>(text.utf16()), text.size());
    if (ArchiveRecordLine::dashRuleApplies(work)) work.replace(0, 4, QStringLiteral("0000"));
    // A line the user keeps (Cancel) stays in the corrected archive as it stands; OK has marked it deleted.
    const auto damaged = [&] {
        // Asked only once the rest of the archive is known to read: a read error after the line stops the report
        // before any box, so a line cut by it is never offered for deletion.
        if (!m_restRead) m_restRead = m_reader->readsToEnd(line.offset);
        if (!m_restRead->ok()) {
            stop(m_restRead->error().detail);
            return false;
        }
        m_run.damagedLine(line.offset, work);
        if (m_run.deletedOffsets().contains(line.offset)) return true;
        if (!line.cut()) {
            keep(text);
            return true;
        }
        // Longer than the reader keeps: copied whole from the archive.
        if (!m_run.correcting()) return true;
        const auto carried = carryLine(*m_reader, line.offset, line.length, m_run.correctedArchive);
        if (!carried.ok()) stop(carried.error().detail);
        return carried.ok();
    };
    if (archive::ArchiveRecordLine::isDeleted(work)) return true;
    // Longer than any record: a damaged line, never a blank one.
    if (line.cut()) return damaged();
    if (isBlank(work)) return true;
    // An empty refuelling is no part of the report, but stays in the archive the correction rewrites.
    if (work.startsWith(QLatin1String("0000,0000,")) && cols(work, 21, 27) == QLatin1String("0000.00")) {
        keep(work);
        return true;
    }
    // A complete record is a record also as the file's last line without its line end.
    if (work.size() != archive::ArchiveRecordLine::kLength) return damaged();
    const auto pump = strict(cols(work, 18, 19));
    if (!pump || *pump < 0 || *pump > 99) return damaged();
    if (cols(work, 39, 40) == QLatin1String("21")) work[38] = QLatin1Char('0');
    const auto date = strict(cols(work, 35, 42));
    const auto hour = strict(cols(work, 29, 30));
    if (!date || !hour) return damaged();
    const int time = *hour * 100 + lenient(cols(work, 32, 33));

    bool outside = *date < m_run.fromDate || *date > m_run.toDate;
    if (*date == m_run.fromDate && time < m_run.fromTime) outside = true;
    if (*date == m_run.toDate && time > m_run.toTime) outside = true;
    if (m_pumpFrom != 0 && (*pump < m_pumpFrom || *pump > m_pumpTo)) outside = true;
    if (outside) {
        keep(work);
        return true;
    }
    const auto vehicle = strict(cols(work, 6, 9));
    const auto driver = strict(cols(work, 1, 4));
    if (!vehicle || !driver || *vehicle < 0 || *driver < 0) return damaged();

    const bool mine = m_env.pumps.tank(*pump) == m_r.tank;
    const auto whole = strict(cols(work, 21, 24));
    const auto hundredths = strict(cols(work, 26, 27));
    const bool litres = whole && hundredths && *whole >= 0 && *hundredths >= 0;
    if (mine && !litres) {
        stop(QStringLiteral("Litri non leggibili nella riga di %1:\n%2").arg(archiveName(ReportArchive::Cumulative), work));
        return false;
    }
    if (m_run.correcting() && mine && *date >= m_reportFrom) {
        if (const auto field = correctedLitresField(*whole, *hundredths, m_env.report.litresCorrection))
            work = work.left(20) + *field + work.mid(27);
        else
            ++m_run.correctionsRefused;  // kept as it is, and reported at the end
    }
    keep(work);
    if (mine) {
        refuellingKey(work, line.offset, m_key);
        m_list.add(m_key);
    }
    return true;
}

bool TankRun::readRegister() {
    const QStringList& lines = m_r.registerLines;
    const auto unreadable = [this](const QString& line) {
        stop(QStringLiteral("Riga del registro cisterne non leggibile:\n") + line);
        return false;
    };
    if (m_r.referenceIndex < 0 || m_r.referenceIndex >= lines.size()) {
        stop(QStringLiteral("La verifica di livello di riferimento non e' nel registro cisterne."));
        return false;
    }
    const auto start = quantity(cols(lines[m_r.referenceIndex], 21, 29));
    if (!start) return unreadable(lines[m_r.referenceIndex]);
    m_stock = *start;
    for (qsizetype i = m_r.referenceIndex + 1; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const auto date = strict(cols(line, 4, 11));
        const auto hour = strict(cols(line, 13, 14));
        const auto minute = strict(cols(line, 16, 17));
        if (!date || !hour || !minute) return unreadable(line);
        if (*date > m_run.toDate || (*date == m_run.toDate && *hour * 100 + *minute > m_run.toTime)) break;
        if (lenient(cols(line, 1, 2)) != m_r.tank) continue;
        const QStringView kind = cols(line, 19, 19);
        if (!(kind == u"A" || kind == u"S" || kind == u"N") || !quantity(cols(line, 21, 29))) return unreadable(line);
        m_list.add(registerKey(line));
    }
    return true;
}

void TankRun::walk() {
    m_list.sort();
    QString& key = m_key;
    for (qsizetype i = 0; i < m_list.size(); ++i) {
        // The keys behind go back to the system as the walk goes: the report's lines take their place.
        if (i % 65536 == 0) m_list.passed(i);
        m_list.key(i, key);
        const int date = lenient(cols(key, 1, 4)) * 10000 + lenient(cols(key, 6, 7)) * 100 + lenient(cols(key, 9, 10));
        if (date >= m_reportFrom) m_before = false;
        if (!m_before && m_startPending) startLine();
        if (key.size() > 17 && key[17] != QLatin1Char(' ')) {
            const qint64 before = m_stock;
            const qint64 q = *quantity(cols(key, 20, 28));
            switch (key[17].unicode()) {
            case u'A':
                m_stock += q;
                if (!m_before) m_deliveries += q;
                break;
            case u'S': m_stock = q; break;
            default: break;
            }
            registerEntry(key, before);
        } else {
            refuellingEntry(key);
        }
    }
    m_list.clear();
}

void TankRun::startLine() {
    m_startPending = false;
    if (m_r.askStartStock) {
        // A cancelled box or a text that is no number keeps the computed stock.
        const auto typed = m_env.services.dialogs.inputQuery(
            message(650), message(650), tanks::generalHundredths(m_stock, m_env.systemDecimalSeparator));
        if (const auto value = typed ? tanks::parseHundredths(*typed) : std::nullopt) m_stock = *value;
    }
    const QString text = startStockText(m_stock);
    m_run.addLine(QLatin1String("******************  ") + (m_stock >= 0 ? QStringLiteral("+") : QString()) + text);
    m_startStock = m_stock;
    m_startStockText = fixedHundredths(m_stock, 9);
    const QDate d = m_r.reportFrom;
    m_run.reportCsv.write(QString(QString::asprintf("%02d/%02d/%04d;00:00;", d.day(), d.month(), d.year()) + QLatin1String("STR;") +
                          QLatin1String("  ;    ;") + blanks(40) + QLatin1String(";    ;") + blanks(40) +
                          QLatin1String(";         ;") + (m_stock > 0 ? QStringLiteral("+") : QString()) + text +
                          QLatin1String(";START POINT") + blanks(39) + QLatin1Char('\n')));
}

void TankRun::registerEntry(const QString& key, qint64 before) {
    const QString date = key.mid(8, 2) + u'/' + key.mid(5, 2) + u'/' + key.left(4);
    const QString time = key.mid(11, 5);
    const QChar kind = key[17];
    const QString sign = m_stock > 0 ? QStringLiteral("+") : QStringLiteral("-");
    const QString stock = stockDigits(m_stock);
    if (!m_before) {
        if (m_r.totalsOnly) summaryLine(before);
        const int kindText = kind == u'A' ? 625 : kind == u'S' ? 626 : 691;
        const QString body = QLatin1String("       *************") + message(kindText) + QLatin1String("**     ") +
                             key.mid(20, 8) + QLatin1String("      ** ") + key.mid(35, kind == u'N' ? 100 : 50);
        const QString prefix = kind == u'N' ? QString(QLatin1String("**") + blanks(27))
                                            : QString(QLatin1String("**") + date + u' ' + time + QLatin1String("  ") + sign + stock);
        m_run.addLine(prefix + body);
    }
    m_run.reportCsv.write(QString(date + u';' + time + u';' + (kind == u'A' ? QLatin1String("CAR") : QLatin1String("SET")) +
                          QLatin1String(";  ;    ;") + blanks(40) + QLatin1String(";    ;") + blanks(40) + QLatin1String(";+") +
                          key.mid(20, 5) + sep() + key.mid(26, 2) + u';' + sign + stock + u';' + key.mid(35, 50) +
                          QLatin1Char('\n')));
}

bool TankRun::refuellingEntry(const QString& key) {
    // D: everything but the record's position; T: the same without the litres. Both are compared on the key,
    // whose date reads the other way round than the texts the warning shows.
    const QStringView litres = cols(key, 52, 58);
    const auto offset = [](const QString& k) { return QStringView(k).mid(68).toLongLong(); };
    const bool sameD = !m_previousKey.isEmpty() && QStringView(key).left(66) == QStringView(m_previousKey).left(66);
    if (sameD && m_stored.copy(litres, offset(key), offset(m_previousKey))) {
        m_run.markRecordDeleted(offset(key));
        return false;
    }
    const bool sameT = !m_previousKey.isEmpty() && QStringView(key).left(49) == QStringView(m_previousKey).left(49) &&
                       cols(key, 65, 66) == cols(m_previousKey, 65, 66);
    QString& date = m_date;
    appendDate(date, key);
    if (sameT && !m_r.exportMarked && !m_stored.meterLimit(litres, offset(key))) {
        const auto t = [](const QString& k) -> QString {
            return k.mid(8, 2) + QLatin1Char('/') + k.mid(5, 2) + QLatin1Char('/') + k.left(4) + k.mid(10, 39) + k.mid(64, 2);
        };
        warnSameMinute(m_run, lenient(cols(key, 65, 66)), t(m_previousKey), t(key));
    }
    m_previousKey.setUnicode(key.constData(), key.size());  // its own room, kept from entry to entry
    const qint64 hundredths = qint64(lenient(cols(key, 52, 55))) * 100 + lenient(cols(key, 57, 58));
    m_stock -= hundredths;
    if (m_before) return true;
    m_dispensed += hundredths;

    const QStringView k(key);
    const QStringView time = k.mid(11, 5), vehicle = k.mid(21, 4), driver = k.mid(30, 4), km = k.mid(40, 6),
                      pumpText = k.mid(64, 2);
    QString vehicleText, driverText;  // names the registry gives
    QStringView vehicleName = blanks(40), driverName = blanks(40);
    if (!m_r.hidePlates)
        if (const auto line = m_env.lookups.vehicleLine(lenient(vehicle)))
            vehicleName = vehicleText = csvField(registry::name(*line).leftJustified(40));
    if (!m_r.hideNames)
        if (const auto line = m_env.lookups.driverLine(lenient(driver)))
            driverName = driverText = csvField(registry::name(*line).leftJustified(40));
    QString& stock = m_stockText;
    stock.resize(0);
    appendStock(stock, m_stock);
    const QStringView litresWhole = k.mid(51, 4), litresHundredths = k.mid(56, 2);

    QString& row = m_row;
    row.resize(0);
    row += date + u';' + time + u';' + vehicle + u';' + driver + u';' + km + u';' + litresWhole + sep() + litresHundredths +
           u';' + pumpText + u';' + vehicleName + u';' + driverName + u'\n';
    m_run.reportOnlineCsv.write(row);
    if (m_r.totalsOnly) {
        m_totalsOnly += hundredths;
        return true;
    }
    row.resize(0);
    row += date + u';' + time + QLatin1String(";RIF;") + pumpText + u';' + vehicle + u';' + vehicleName + u';' + driver + u';' +
           driverName + QLatin1String(";-0") + litresWhole + sep() + litresHundredths + u';' + stock + u';' + blanks(50) + u'\n';
    m_run.reportCsv.write(row);
    QString& line = m_line;
    line.resize(0);
    line += QLatin1String("  ") + date + u' ' + time + QLatin1String("  ") + stock + blanks(8) + vehicle + blanks(5) + driver +
            blanks(6) + km + blanks(4) + u'-' + k.mid(51, 7) + blanks(6) + pumpText + u' ';
    line += withoutTrailingBlanks(vehicleName) + u' ';
    if (!isBlank(driverName)) line += u'(' + withoutTrailingBlanks(driverName) + u')';
    m_run.addLine(line);
    return true;
}

// "dd/mm/yyyy" of a key's date, into `out`.
void TankRun::appendDate(QString& out, QStringView key) const {
    out.resize(0);
    out += key.mid(8, 2) + u'/' + key.mid(5, 2) + u'/' + key.left(4);
}

void TankRun::summaryLine(qint64 stock) {
    const QString k = (stock < 0 ? QStringLiteral("-") : QStringLiteral("+")) + digits(stock, QStringLiteral("."));
    const QString l = QLatin1Char('-') + digits(m_totalsOnly, QStringLiteral("."));
    m_run.addLine(blanks(20) + k + blanks(36) + l);
    m_run.reportCsv.write(QString(QLatin1String("          ;     ;RIF;  ;    ;") + blanks(40) + QLatin1String(";    ;") + blanks(40) +
                          u';' + l + u';' + k + u';' + blanks(50) + u'\n'));
    m_totalsOnly = 0;
}

void TankRun::close() {
    if (m_r.totalsOnly) summaryLine(m_stock);
    const QStringList failures = m_run.commitOutputs(m_outcome);
    m_env.report.lines.flush();
    if (m_env.status) m_env.status(QString());

    // Without an entry on or after the start date the stock never moved within the listed period.
    if (m_startPending) {
        m_startStock = m_stock;
        m_startStockText = fixedHundredths(m_stock, 9);
    }
    m_env.report.tankReportStartStock = m_startStockText;
    // The start as printed: the summary's lines add up. A start too large for its nine digits, which reads as no
    // plain number, counts as it stood.
    QString startText = m_startStockText;
    startText.replace(m_env.systemDecimalSeparator, QStringLiteral("."));
    const qint64 start = tanks::parseHundredths(startText).value_or(m_startStock);
    const qint64 rectification = m_stock - (start + m_deliveries - m_dispensed);
    m_run.addLine(QString());
    m_run.addLine(QLatin1String("   ") + message(650) + m_startStockText);
    m_run.addLine(QLatin1String(" + ") + message(649) + fixedHundredths(m_deliveries, 8));
    m_run.addLine(QLatin1String(" - ") + message(648) + fixedHundredths(m_dispensed, 8));
    m_run.addLine(QLatin1String(" + ") + message(652) + fixedHundredths(rectification, 8));
    m_run.addLine(QLatin1String(" = ") + message(651) + fixedHundredths(m_stock, 9));

    double probeStock = double(m_stock) / 100.0;
    const QString timeKey = QString::number(dateNumber(m_r.reportTo)) + QLatin1String("2359");
    const std::optional<double> probe = m_r.probeLevelAt ? m_r.probeLevelAt(timeKey, m_r.tank) : std::nullopt;
    const qint64 p = probe ? qint64(std::trunc(*probe)) : 999999;
    if (p == 999999)
        m_run.addLine(QLatin1String("   ") + message(684));
    else if (p == 0)
        m_run.addLine(QLatin1String("   ") + message(685));
    else if (p > 0) {
        m_run.addLine(QLatin1String("   ") + message(683) + fixed(double(p), 9));
        probeStock = double(p);
    } else
        m_run.addLine(QLatin1String("   ") + message(718) + fixed(double(-p) / 100.0, 7));
    m_env.report.lines.flush();

    m_outcome.ran = true;
    const double dispensed = double(m_dispensed) / 100.0;
    m_outcome.grandTotal = dispensed;
    m_outcome.lastReportTotals = {dispensed,  dispensed, double(m_stock) / 100.0,
                                  probeStock, 2.0,       double(rectification) / 100.0};
    if (!failures.isEmpty()) {
        for (const QString& f : failures) m_env.services.log.logEvent(0, f);
        m_env.services.dialogs.messageBox(failures.join(QLatin1Char('\n')), message(3), platform::Dialogs::OkOnly,
                                          platform::Dialogs::Critical);
    }
}

void TankRun::stop(const QString& why) {
    // Half a report must not pass for a whole one: reportOnline.csv and newsav.txt go, report.csv keeps its rows.
    m_run.reportCsv.commit();
    m_run.reportOnlineCsv.discard();
    QFile::remove(m_run.reportOnlineCsv.path());
    if (m_run.correcting()) {
        m_run.correctedArchive.discard();
        QFile::remove(m_run.correctedArchive.path());
    }
    m_env.report.lines.flush();
    if (m_env.status) m_env.status(QString());
    m_env.services.log.logEvent(0, why);
    m_env.services.dialogs.messageBox(why, message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

}  // namespace

ReportOutcome TankHistoryReport::run(const TankHistoryRequest& request) { return TankRun(m_env, request).go(); }

}  // namespace reports
