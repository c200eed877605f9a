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

using Table = std::array<int, 100>;

// A pump table as its file holds it: the lines, each kept as it stands unless this run changes its pump, and the
// table they give. A line that names another pump or gives no number gives its pump the default; a line longer
// than the table's lines is refused and does the same, and stays in the file as it is.
struct PumpFile {
    bool present = false;
    QStringList lines;
    Table table{};
};

// `take(pump, pp, xx)` for each line that is not refused.
template <class Take>
platform::Result<PumpFile> readPumpFile(const QString& path, const Table& defaults, Take take) {
    PumpFile file;
    file.table = defaults;
    auto lines = platform::text::readLines(path, shell::kPumpTableLargestFile);
    if (!lines.ok()) {
        if (lines.error().fault == platform::Fault::FileMissing) return file;
        return lines.error();
    }
    file.present = true;
    file.lines = std::move(lines.value());
    for (int pump = 1; pump <= 99 && pump <= file.lines.size(); ++pump) {
        const QString& line = file.lines[pump - 1];
        if (line.size() <= shell::kPumpTableLongestLine)
            take(file.table, pump, fixedField(line, 0, 2), fixedField(line, 3, 2));
    }
    return file;
}

Table defaultTanks() {
    Table t{};
    for (int p = 1; p <= 99; ++p) t[p] = p;
    return t;
}

void takeTank(Table& t, int pump, int pp, int tt) {
    if (pp == pump && tt >= 1 && tt <= 99) t[pump] = tt;
}

void takeProduct(Table& t, int pump, int pp, int rr) {
    if (pp == pump && rr < 100) t[pump] = rr;
}

platform::Result<PumpFile> readTanks(const QString& path) { return readPumpFile(path, defaultTanks(), takeTank); }
platform::Result<PumpFile> readProducts(const QString& path) { return readPumpFile(path, Table{}, takeProduct); }

QString lineOf(int pump, int value) { return twoDigits(pump) + QLatin1Char(',') + twoDigits(value); }

QStringList linesOf(const Table& values) {
    QStringList lines;
    for (int p = 1; p <= 99; ++p) lines.append(lineOf(p, values[p]));
    return lines;
}

// This run's changes (the table as read, as it is now) put onto the file as it holds them now: a pump this run
// changed gets its line, unless another station set it otherwise meanwhile (then its number is in `conflicts`);
// every other line stays as the file has it, a refused one too. A missing or short file is filled with the lines
// of what its pumps read as.
struct PumpSave {
    QStringList lines;
    Table table{};
    bool changed = false;
    QStringList conflicts;
};

PumpSave mergePumps(const Table& read, const Table& mine, const PumpFile& now) {
    PumpSave out{now.present ? now.lines : linesOf(now.table), now.table, !now.present, {}};
    for (int p = 1; p <= 99; ++p) {
        if (mine[p] == read[p] || mine[p] == now.table[p]) continue;
        if (now.table[p] != read[p]) {
            out.conflicts.append(twoDigits(p));
            continue;
        }
        out.changed = true;
        out.table[p] = mine[p];
    }
    if (!out.changed) return out;
    // A file written has a line for each pump: a short one is filled with what its missing pumps read as.
    while (out.lines.size() < 99) {
        const int n = int(out.lines.size()) + 1;
        out.lines.append(lineOf(n, now.table[n]));
    }
    for (int p = 1; p <= 99; ++p)
        if (out.table[p] != now.table[p]) out.lines[p - 1] = lineOf(p, out.table[p]);
    return out;
}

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
    const QString path = m_folder.find(QLatin1String(kTankFile));
    auto read = readTanks(path);
    if (!read.ok()) return m_readable = read.error();
    m_tank = read.value().table;
    if (read.value().present) return platform::success();
    return platform::text::rewriteLines(path, linesOf(m_tank));
}

platform::Status PumpAssignment::loadProducts() {
    const QString path = m_folder.find(QLatin1String(kProductFile));
    auto read = readProducts(path);
    if (!read.ok()) return m_readable = read.error();
    m_product = read.value().table;
    if (read.value().present) return platform::success();
    return platform::text::rewriteLines(path, linesOf(m_product));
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

    const PumpSave products = mergePumps(m_productRead, m_product, productsNow.value());
    const PumpSave tanks = withTanks ? mergePumps(m_tankRead, m_tank, tanksNow.value()) : PumpSave{};
    const auto bytes = [](const QStringList& lines) { return platform::text::toDisk(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')); };
    QList<platform::FileBytes> files;
    // A missing file is written too: the tables the program uses are on disk afterwards.
    if (products.changed) files.append({productPath, bytes(products.lines)});
    // A pump's tank and product are one assignment: both files change, or neither does.
    if (withTanks && tanks.changed) files.append({tankPath, bytes(tanks.lines)});
    if (!files.isEmpty())
        if (auto st = platform::rewriteTogether(files); !st.ok()) return st.error();

    m_product = m_productRead = products.table;
    if (withTanks) m_tank = m_tankRead = tanks.table;
    QStringList conflicts = products.conflicts;
    for (const QString& pump : tanks.conflicts)
        if (!conflicts.contains(pump)) conflicts.append(pump);
    conflicts.sort();
    return conflicts;
}

void PumpAssignment::discardChanges() {
    m_tank = m_tankRead;
    m_product = m_productRead;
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
