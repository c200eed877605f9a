#include "tanks/CloudLevels.h"

#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/Http.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"

#include <QtCore/QLocale>

namespace tanks {
namespace {

constexpr int kNoConnection = 467, kExpired = 468, kServerError = 470;
constexpr qint64 kMaxTankField = 998;

qint64 number(const QString& field) {
    bool ok = false;
    const qint64 v = field.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// A tank or a stock, which a range test judges: a number past 64 bits stays past every range, never 0.
qint64 ranged(const QString& field) { return platform::number::wholeAtLimit(field).value_or(0); }

// yyyymmddhhmm as dd-mm-yyyy hh:mm.
QString shownDateTime(const QString& t) {
    return t.mid(6, 2) + QLatin1Char('-') + t.mid(4, 2) + QLatin1Char('-') + t.left(4) + QLatin1Char(' ') + t.mid(8, 2) +
           QLatin1Char(':') + t.mid(10, 2);
}

// Tenths as "%.1f" would print them, without the C library.
// The size of v, also for the most negative value the service could send.
quint64 magnitude(qint64 v) { return v < 0 ? 0 - quint64(v) : quint64(v); }

QString tenths(qint64 v) {
    const quint64 a = magnitude(v);
    return QString::fromLatin1(v < 0 ? "-" : "") + QString::number(a / 10) + QLatin1Char('.') + QString::number(a % 10);
}

// Hundredths as "%05.2f" would print them: two decimals, zero-padded to five characters with the sign.
QString hundredthsWidth5(qint64 v) {
    const quint64 a = magnitude(v);
    const QString digits = QString::asprintf("%llu.%02llu", a / 100, a % 100);
    return v < 0 ? QLatin1Char('-') + digits.rightJustified(4, QLatin1Char('0')) : digits.rightJustified(5, QLatin1Char('0'));
}

// A reply kept as the service sent it, its line ends included.
platform::Status keepReply(const QString& path, const QString& reply) {
    platform::AtomicFile out(path);
    out.write(platform::cp1252::encode(reply));
    return out.commit();
}

QStringList rowsOf(const QString& reply) {
    QStringList rows = platform::text::splitLines(reply);
    if (!rows.isEmpty()) rows.removeFirst();  // the command code
    QStringList out;
    for (const QString& r : rows)
        if (!r.isEmpty()) out.append(r.left(199));
    return out;
}

}  // namespace

std::optional<CloudLevels::ProbeRow> CloudLevels::probeRow(const QString& row) {
    const QStringList f = row.split(QLatin1Char(','));
    if (f.size() < 10) return std::nullopt;
    const qint64 code = number(f[0]);
    // The service counts tanks from 0; a row whose tank the three-digit column cannot hold is no probe row.
    const qint64 tankField = ranged(f[1]);
    if (tankField < 0 || tankField > kMaxTankField) return std::nullopt;
    const qint64 tank = tankField + 1;
    const QString at = f[6].left(12);
    const qint64 level = number(f[7]);
    const qint64 litres = number(f[8]) / 100;
    // A row without its eleventh field has no temperature: none is shown or written.
    const bool hasTemperature = f.size() >= 11;
    const qint64 temperature = hasTemperature ? number(f[10]) : 0;
    ProbeRow p;
    p.title = QString::asprintf("%05lld-%02lld ", code, tank) + f[5].left(50);
    p.values = QStringLiteral("   Ultimo agg:") + shownDateTime(at) + QStringLiteral("      cm. ") + tenths(level) +
               QStringLiteral("     litri:") + QString::asprintf("%05lld", litres) + QStringLiteral("     Temp:") +
               (hasTemperature ? tenths(temperature) : QString());
    p.fileLine = QString::asprintf("%05lld,%03lld,%03d,", code, tank, 0) + at + QString::asprintf(",%04lld,%05lld,", level, litres) +
                 (hasTemperature ? QString::asprintf("%03lld", temperature) : QString()) + QLatin1Char(',');
    return p;
}

bool CloudLevels::replyIs(const QString& reply, const char* code) {
    const QString why = m_ctx.requestFailure ? m_ctx.requestFailure() : QString();
    if (reply.isEmpty()) {
        shell::showOrLog(m_ctx.services, platform::withFailureReason(m_ctx.messages.text(kNoConnection), why));
        return false;
    }
    if (reply.startsWith(QLatin1String("10106"))) {
        shell::showOrLog(m_ctx.services, m_ctx.messages.text(kExpired));
        return false;
    }
    if (!reply.startsWith(QLatin1String(code))) {
        shell::showOrLog(m_ctx.services,
                         platform::withFailureReason(m_ctx.messages.text(kServerError) + QLatin1Char(':') + reply, why));
        return false;
    }
    return true;
}

CloudLevels::Outcome CloudLevels::refresh() {
    const auto& s = m_ctx.services;
    const auto file = [&s](const char* name) { return s.folder.find(QLatin1String(name)); };
    // Every file not written is logged; the first one is told (one box for a folder that takes no writes).
    bool told = false;
    const auto logFailure = [&s, &told](const platform::Status& st) {
        if (st.ok()) return;
        if (told) s.log.logEvent(shell::EventLog::Errors, st.error().detail);
        else shell::tellFileFailure(s, st);
        told = true;
    };
    Outcome out;
    const QString probes = m_ctx.cloudCommand ? m_ctx.cloudCommand(QStringLiteral("13000"), {}) : QString();
    if (!replyIs(probes, "13000")) return out;

    logFailure(keepReply(file(kProbeReplyFile), probes));
    const QDateTime now = s.clock.now();
    const QString stamp = QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          QLocale::system().toString(now.time(), QLocale::LongFormat);
    QStringList fileLines;
    for (const QString& row : rowsOf(probes)) {
        const auto p = probeRow(row);
        if (!p) continue;
        if (out.probeMemo.isEmpty())
            out.probeMemo << QString(43, QLatin1Char('*')) << QStringLiteral(" Giacenze calcolate dalle Sonde di livello ")
                          << QString(43, QLatin1Char('*')) << QString();
        out.probeMemo << p->title << p->values;
        fileLines.append(p->fileLine + stamp);
    }
    logFailure(platform::text::rewriteLines(file(kProbeFile), fileLines));
    if (!fileLines.isEmpty())
        logFailure(platform::text::append(file(kProbeHistoryFile), fileLines.join(QLatin1Char('\n')) + QLatin1Char('\n')));
    out.probesShown = true;

    const QString stocks = m_ctx.cloudCommand ? m_ctx.cloudCommand(QStringLiteral("12005"), {}) : QString();
    if (!replyIs(stocks, "12005")) return out;
    logFailure(keepReply(file(kStockReplyFile), stocks));
    for (const QString& row : rowsOf(stocks)) {
        const QStringList f = row.split(QLatin1Char(','));
        if (f.size() < 15) continue;
        const qint64 tank = ranged(f[1]);
        const qint64 logical = ranged(f[9]);
        // A stock the file cannot hold is refused and logged by the table, never wrapped.
        if (tank >= 1 && tank <= 99) m_ctx.stock.takeLogicalStock(static_cast<int>(tank), logical);
        if (!out.stocksTaken)
            out.stockMemo << QString(44, QLatin1Char('*')) << QStringLiteral(" Giacenze logiche calcolate dai rifornimenti")
                          << QString(44, QLatin1Char('*')) << QString();
        out.stocksTaken = true;
        out.stockMemo << QString::asprintf("%05lld-%02lld ", number(f[0]), tank) + f[4].left(20) + QLatin1Char(' ')
                      << QStringLiteral("   Ultimo agg:") + shownDateTime(f[14].left(12)) + QStringLiteral("  Giac calcolata: ") +
                             hundredthsWidth5(logical) + QLatin1Char(' ');
    }
    return out;
}

}  // namespace tanks
