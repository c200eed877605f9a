#include "tanks/TankStock.h"

#include "platform/TextFile.h"
#include "tanks/FixedField.h"

#include <QtCore/QStringList>

namespace tanks {
namespace {

QString litres(qint64 hundredths) {
    const qint64 a = hundredths < 0 ? -hundredths : hundredths;
    return QString::asprintf("%s%lld.%02lld", hundredths < 0 ? "-" : "", a / 100, a % 100);
}

}  // namespace

QString TankStock::formatLine(qint64 held) { return QString::asprintf("%06lld.%02lld", held / 100, held % 100); }

std::optional<qint64> TankStock::parseLine(const QString& line) {
    QString l = line;
    if (l.size() == 8) l.prepend(QLatin1Char('0'));
    // Whole litres in columns 1-6, hundredths in 8-9; column 7 is not looked at.
    const QString digits = l.left(6) + l.mid(7, 2);
    if (digits.size() != 8 || !allDigits(digits)) return std::nullopt;
    return digits.toLongLong();
}

platform::Status TankStock::load() {
    m_held.fill(0);
    const QString path = m_folder.find(QLatin1String(kFileName));
    platform::TextReader in;
    if (auto st = in.open(path); !st.ok()) {
        if (st.fault() != platform::Fault::FileMissing) return st;
        return save();
    }
    QString line;
    for (int tank = 1; tank <= 99 && in.readLine(line); ++tank) m_held[tank] = parseLine(line).value_or(0);
    return platform::success();
}

platform::Status TankStock::reload() {
    platform::TextReader in;
    if (auto st = in.open(m_folder.find(QLatin1String(kFileName))); !st.ok()) return st;
    std::array<qint64, 100> held{};
    QString line;
    for (int tank = 1; tank <= 99 && in.readLine(line); ++tank) held[tank] = parseLine(line).value_or(0);
    m_held = held;
    return platform::success();
}

platform::Status TankStock::save() {
    QStringList lines;
    for (int tank = 1; tank <= 99; ++tank) {
        m_held[tank] = heldFromStock(m_held[tank]);
        lines.append(formatLine(m_held[tank]));
    }
    return platform::text::rewriteLines(m_folder.find(QLatin1String(kFileName)), lines);
}

platform::Status TankStock::setStock(int tank, qint64 hundredths) {
    if (!valid(tank)) return platform::failure(platform::Fault::Refused, QStringLiteral("tank %1").arg(tank));
    if (hundredths < kMinStock || hundredths > kMaxStock) {
        const QString why = QStringLiteral("Giacenza cisterna %1 fuori dai limiti del file: %2 non registrata, resta %3")
                                .arg(tank, 2, 10, QLatin1Char('0'))
                                .arg(litres(hundredths), litres(stock(tank)));
        m_log.logEvent(shell::EventLog::TankStock, why);
        return platform::failure(platform::Fault::Refused, why);
    }
    m_held[tank] = hundredths;
    return platform::success();
}

platform::Status TankStock::add(int tank, qint64 hundredths) {
    if (!valid(tank)) return platform::failure(platform::Fault::Refused, QStringLiteral("tank %1").arg(tank));
    return setStock(tank, stock(tank) + hundredths);
}

}  // namespace tanks
