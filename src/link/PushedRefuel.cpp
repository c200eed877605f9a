#include "link/PushedRefuel.h"

#include <array>
#include <cctype>

namespace comlink {

namespace {

using platform::Fault;
using platform::failure;

// Text the line garbled: the module is to send it again.
platform::Error garbled(const QString& why) { return failure(Fault::BadReply, why); }
// A whole frame whose values the archive line cannot hold: sent again it would read the same.
platform::Error unfit(const QString& why) { return failure(Fault::BadLine, why); }

// A totaliser of five bytes from `at`, least significant first, for the memo line.
double totaliser(const std::array<int, PushedRefuel::kUidBytes>& b, int at, int constant) {
    if (b[size_t(at + 4)] == 255)
        return double(quint32(b[size_t(at)]) | quint32(b[size_t(at + 1)]) << 8 | quint32(b[size_t(at + 2)]) << 16 |
                      quint32(b[size_t(at + 3)]) << 24);
    qint64 v = 0;
    for (int i = 4; i >= 0; --i) v = v << 8 | b[size_t(at + i)];
    return constant > 0 ? double(v) / constant : double(v);
}

}  // namespace

platform::Result<PushedRefuel> PushedRefuel::decode(QByteArrayView text) {
    while (!text.isEmpty() && (text.back() == '\n' || text.back() == '\r')) text.chop(1);
    const qsizetype count = text.size() / 2;
    if (text.size() % 2 != 0 || (count != kPlainBytes && count != kUidBytes))
        return garbled(QStringLiteral("lunghezza %1").arg(text.size()));

    std::array<int, kUidBytes> b{};
    for (qsizetype i = 0; i < count; ++i) {
        bool ok = false;
        const QByteArray pair = text.sliced(i * 2, 2).toByteArray();
        const bool digits = std::isxdigit(static_cast<unsigned char>(pair[0])) &&
                            std::isxdigit(static_cast<unsigned char>(pair[1]));
        b[size_t(i)] = pair.toInt(&ok, 16);
        if (!ok || !digits) return garbled(QStringLiteral("carattere non esadecimale"));
    }

    // Decimal pairs: date, time, km and vehicle (the driver has its own rule below).
    for (int i : {29, 32, 33, 34, 35, 36, 40, 41})
        if (b[size_t(i)] > 99) return unfit(QStringLiteral("byte %1 fuori campo").arg(i));
    PushedRefuel r;
    r.record.year = 2000 + b[29];
    r.record.month = b[30];
    r.record.day = b[31];
    r.record.hour = b[32];
    r.record.minute = b[33];
    // A day its month does not have (31/02, 29/02 of a year that is not leap) is no date either.
    if (!r.record.dateTimeExists()) return unfit(QStringLiteral("data o ora non valida"));
    const int pump = b[42];
    if (pump > 99) return unfit(QStringLiteral("pompa %1").arg(pump));

    const bool meter2 = pump == b[4];
    const int constant = meter2 ? 100 * b[7] + b[8] : 100 * b[5] + b[6];
    if (constant == 0) return unfit(QStringLiteral("costante contalitri a zero"));
    const int pulses = b[37] + b[38] * 256 + b[39] * 65536;
    const double litres = pulses * 100.0 / constant;
    if (litres >= 9999.995) return unfit(QStringLiteral("litri %1").arg(litres, 0, 'f', 2));

    const int code = b[43];
    r.answerThree = text.front() == '3';
    r.record.litres = litres;
    r.record.pump = pump;
    r.record.vehicle = b[40] * 100 + b[41];
    r.record.code = code;
    if (code & 0xE0) {
        const int driver = b[45] * 100 + b[46];
        r.record.driver = driver > 9999 ? 0 : driver;
    }
    const bool counterOff = (code & 0x01) && !(code & 0x10);
    r.record.km = counterOff ? 0 : b[34] * 10000 + b[35] * 100 + b[36];
    r.totaliser1 = totaliser(b, 19, 100 * b[5] + b[6]);
    r.totaliser2 = totaliser(b, 24, 100 * b[7] + b[8]);
    if (count == kUidBytes) {
        r.hasUid = true;
        r.uid = quint32(b[47]) << 24 | quint32(b[48]) << 16 | quint32(b[49]) << 8 | quint32(b[50]);
    }
    return r;
}

QString PushedRefuel::memoText() const {
    const auto num = [](double v) { return QString::number(v, 'g', 15); };
    return QStringLiteral(" RIFO Rx-> Tag: ") + QString::number(record.vehicle) + QStringLiteral(" L.:") +
           num(record.litres) + QStringLiteral(" P.") + QString::number(record.pump) + QStringLiteral(" Tot.1:") +
           num(totaliser1) + QStringLiteral(" Tot.2:") + num(totaliser2);
}

}  // namespace comlink
