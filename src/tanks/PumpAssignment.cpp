#include "tanks/PumpAssignment.h"

#include "platform/AtomicFile.h"
#include "platform/SharedFileEdit.h"
#include "platform/WriterLock.h"
#include "platform/TextFile.h"
#include "shell/StartupFiles.h"
#include "tanks/FixedField.h"

#include <QtCore/QStringList>

namespace tanks {
namespace {

QString twoDigits(int n) { return QString::number(n + 100).right(2); }

// Reads the "PP,XX" lines of a pump table: `take(pump, pp, xx)` for each line present; false when the file is
// missing. A line longer than the table's lines counts as one that names no pump: the pump keeps its default.
template <class Take>
platform::Result<bool> readPumpLines(const QString& path, Take take) {
    platform::TextReader in;
    if (auto st = in.open(path, shell::kPumpTableLargestFile, shell::kPumpTableLongestLine); !st.ok()) {
        if (st.fault() == platform::Fault::FileMissing) return false;
        return st.error();
    }
    QString line;
    for (int pump = 1; pump <= 99 && in.readLine(line); ++pump)
        if (!in.lineRefused()) take(pump, fixedField(line, 0, 2), fixedField(line, 3, 2));
    if (!in.status().ok()) return in.status().error();
    return true;
}

using Table = std::array<int, 100>;

Table defaultTanks() {
    Table t{};
    for (int p = 1; p <= 99; ++p) t[p] = p;
    return t;
}

// The table of a pump file as it is now; a missing file gives the defaults.
platform::Result<Table> readTanks(const QString& path) {
    Table t = defaultTanks();
    auto read = readPumpLines(path, [&](int pump, int pp, int tt) {
        if (pp == pump && tt >= 1 && tt <= 99) t[pump] = tt;
    });
    if (!read.ok()) return read.error();
    return t;
}

platform::Result<Table> readProducts(const QString& path) {
    Table t{};
    auto read = readPumpLines(path, [&](int pump, int pp, int rr) {
        if (pp == pump && rr < 100) t[pump] = rr;
    });
    if (!read.ok()) return read.error();
    return t;
}

QStringList linesOf(const Table& values) {
    QStringList lines;
    for (int p = 1; p <= 99; ++p) lines.append(twoDigits(p) + QLatin1Char(',') + twoDigits(values[p]));
    return lines;
}

Table tableOf(const QStringList& lines) {
    Table t{};
    for (const QString& line : lines) {
        const int pump = fixedField(line, 0, 2);
        if (pump >= 1 && pump <= 99) t[pump] = fixedField(line, 3, 2);
    }
    return t;
}

QString pumpKey(const QString& line) { return line.left(2); }

}  // namespace

PumpAssignment::PumpAssignment(const platform::WorkFolder& folder) : m_folder(folder) {
    for (int p = 1; p <= 99; ++p) m_tank[p] = p;
}

platform::Status PumpAssignment::load() {
    m_readable = platform::success();
    auto st = loadTanks();
    if (st.ok()) st = loadProducts();
    m_tankRead = m_tank;
    m_productRead = m_product;
    return st;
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

platform::Result<QStringList> PumpAssignment::save(bool withTanks) {
    // The tables as far as a failed load got are not written over the files.
    if (!m_readable.ok())
        return platform::refusedRewrite(m_readable.error());
    platform::WriterLock lock;
    if (auto taken = lock.take(m_folder.root()); !taken.ok()) return taken.error();
    const QString productPath = m_folder.find(QLatin1String(kProductFile));
    const QString tankPath = m_folder.find(QLatin1String(kTankFile));
    auto productsNow = readProducts(productPath);
    if (!productsNow.ok()) return productsNow.error();
    auto tanksNow = readTanks(tankPath);
    if (!tanksNow.ok()) return tanksNow.error();

    // Each table as read, as this run has it, as the file holds it now: one line a pump, keyed by its number.
    const auto merge = [](const Table& read, const Table& mine, const Table& now) {
        return platform::mergeKeyedLines(linesOf(read), linesOf(mine), linesOf(now), pumpKey);
    };
    const auto products = merge(m_productRead, m_product, productsNow.value());
    const auto tanks = withTanks ? merge(m_tankRead, m_tank, tanksNow.value()) : platform::KeyedMerge{};
    const auto bytes = [](const QStringList& lines) { return platform::text::toDisk(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')); };
    QList<platform::FileBytes> files;
    // A missing file is written too: the tables the program uses are on disk afterwards.
    if (products.changed || !m_folder.exists(QLatin1String(kProductFile))) files.append({productPath, bytes(products.lines)});
    // A pump's tank and product are one assignment: both files change, or neither does.
    if (withTanks && (tanks.changed || !m_folder.exists(QLatin1String(kTankFile)))) files.append({tankPath, bytes(tanks.lines)});
    if (!files.isEmpty())
        if (auto st = platform::rewriteTogether(files); !st.ok()) return st.error();

    m_product = m_productRead = tableOf(products.lines);
    if (withTanks) m_tank = m_tankRead = tableOf(tanks.lines);
    QStringList conflicts = products.conflicts;
    for (const QString& pump : tanks.conflicts)
        if (!conflicts.contains(pump)) conflicts.append(pump);
    conflicts.sort();
    return conflicts;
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
