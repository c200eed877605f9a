#include "tanks/PumpAssignment.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"
#include "tanks/FixedField.h"

#include <QtCore/QStringList>

namespace tanks {
namespace {

QString twoDigits(int n) { return QString::number(n + 100).right(2); }

// Reads the "PP,XX" lines of a pump table: `take(pump, pp, xx)` for each line present; false when the file is
// missing.
template <class Take>
platform::Result<bool> readPumpLines(const QString& path, Take take) {
    platform::TextReader in;
    if (auto st = in.open(path); !st.ok()) {
        if (st.fault() == platform::Fault::FileMissing) return false;
        return st.error();
    }
    QString line;
    for (int pump = 1; pump <= 99 && in.readLine(line); ++pump) take(pump, fixedField(line, 0, 2), fixedField(line, 3, 2));
    if (!in.status().ok()) return in.status().error();
    return true;
}

}  // namespace

PumpAssignment::PumpAssignment(const platform::WorkFolder& folder) : m_folder(folder) {
    for (int p = 1; p <= 99; ++p) m_tank[p] = p;
}

platform::Status PumpAssignment::load() {
    m_readable = platform::success();
    if (auto st = loadTanks(); !st.ok()) return st;
    return loadProducts();
}

platform::Status PumpAssignment::loadTanks() {
    for (int p = 1; p <= 99; ++p) m_tank[p] = p;
    const QString path = m_folder.find(QLatin1String(kTankFile));
    auto read = readPumpLines(path, [&](int pump, int pp, int tt) {
        if (pp == pump && tt >= 1 && tt <= 99) m_tank[pump] = tt;
    });
    if (!read.ok()) return m_readable = read.error();
    if (read.value()) return platform::success();
    QStringList lines;
    for (int p = 1; p <= 99; ++p) lines.append(twoDigits(p) + QLatin1Char(',') + twoDigits(p));
    return platform::text::rewriteLines(path, lines);
}

platform::Status PumpAssignment::loadProducts() {
    m_product.fill(0);
    const QString path = m_folder.find(QLatin1String(kProductFile));
    auto read = readPumpLines(path, [&](int pump, int pp, int rr) {
        if (pp == pump && rr < 100) m_product[pump] = rr;
    });
    if (!read.ok()) return m_readable = read.error();
    if (read.value()) return platform::success();
    QStringList lines;
    for (int p = 1; p <= 99; ++p) lines.append(twoDigits(p) + QStringLiteral(",00"));
    return platform::text::rewriteLines(path, lines);
}

platform::Status PumpAssignment::save(bool withTanks) const {
    // The tables as far as a failed load got are not written over the files.
    if (!m_readable.ok())
        return platform::refusedRewrite(m_readable.error());
    const auto table = [](const std::array<int, 100>& values) {
        QByteArray bytes;
        for (int p = 1; p <= 99; ++p) bytes += platform::text::toDisk(twoDigits(p) + QLatin1Char(',') + twoDigits(values[p])) + "\r\n";
        return bytes;
    };
    QList<platform::FileBytes> files{{m_folder.find(QLatin1String(kProductFile)), table(m_product)}};
    // A pump's tank and product are one assignment: both files change, or neither does.
    if (withTanks) files.append({m_folder.find(QLatin1String(kTankFile)), table(m_tank)});
    return platform::rewriteTogether(files);
}

bool PumpAssignment::setTank(int pump, int tank) {
    if (!valid(pump) || tank < 1 || tank > 99) return false;
    m_tank[pump] = tank;
    return true;
}

bool PumpAssignment::setProduct(int pump, int product) {
    if (!valid(pump) || product < 0 || product >= kProducts) return false;
    m_product[pump] = product;
    return true;
}

}  // namespace tanks
