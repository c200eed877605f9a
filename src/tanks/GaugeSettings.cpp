/*
 * Builds the payloads that change gauge settings, checks the gauge's answer, reads typed numbers,
 * and searches the density that best explains a known delivery. The search rescales both levels
 * for each candidate and compares the table's litres between them with the delivered quantity.
 */
#include "tanks/GaugeSettings.h"

#include "tanks/GaugeProtocol.h"

#include <cmath>
#include <cstdlib>

namespace tanks::gauge {

namespace {

constexpr int kDeepestMm = 4989;

}  // namespace

// Padding never shortens: a value above 999 would lengthen the payload, so callers keep the range.
QByteArray writePayload(int address, int value) {
    return "W:" + QByteArray::number(address).rightJustified(4, '0') + "," +
           QByteArray::number(value).rightJustified(3, '0');
}

QByteArray setPayload(char what, int value) {
    return QByteArray("A:") + what + QByteArray::number(value).rightJustified(4, '0');
}

// Only the command letters are compared, not the address or value.
bool accepted(QByteArrayView reply, QByteArrayView payload) {
    return reply.size() >= 7 && payload.size() >= 2 && reply.sliced(5, 2) == payload.first(2);
}

std::optional<int> typedNumber(const QString& entry) {
    bool ok = false;
    const int v = entry.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<int> densityValue(const QString& entry) {
    const QString e = entry.trimmed();
    if (e.size() < 2 || (e[0] != u'0' && e[0] != u'1') || (e[1] != u'.' && e[1] != u',')) return 0;
    // Further digits are cut, not rounded: "1,09" gives 10900 and "0.83567" gives 8356.
    const QString fraction = e.mid(2, 4).leftJustified(4, u'0');
    for (QChar c : fraction)
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    return (QString(e[0]) + fraction).toInt();
}

DensityFound searchDensity(const DensitySearch& s, const GaugeTable& table) {
    DensityFound best;
    if (s.currentDensity <= 0) return best;
    for (int j = 100; j <= 1899; ++j) {
        // level / (current density) x (candidate density), cut to whole millimetres from the exact quotient: at
        // the current density itself the level stays the level.
        const qint64 a = qint64(s.levelBefore) * j / s.currentDensity;
        // With 1000 mm, current density 835 and candidate 850, the level becomes 1017.
        const qint64 b = qint64(s.levelAfter) * j / s.currentDensity;
        if (a < 0 || a > kDeepestMm || b < 0 || b > kDeepestMm) continue;
        const int load = interpolateLitres(int(b), table) - interpolateLitres(int(a), table);
        if (std::abs(load - s.litres) < std::abs(best.load - s.litres)) {
            best.load = load;
            best.density = j;
        }
    }
    return best;
}

}  // namespace tanks::gauge
