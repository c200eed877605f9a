// What a window's save onto a list other stations change costs, against a plain rewrite of the same file: the merge
// of the window's changes with the file as it is now must stay linear in the list.
#include "archive/GroupList.h"
#include "archive/RegistryFile.h"
#include "archive/RegistryLine.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "platform/WorkFolder.h"

#include "BenchSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

namespace {

QString groupName(int i) { return QStringLiteral("GRUPPO %1").arg(i, 6, 10, QLatin1Char('0')); }

QStringList groupNames(int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) names << groupName(i);
    return names;
}

// The window's changes: every hundredth name renamed, one removed, a few added.
QStringList changedNames(const QStringList& base) {
    QStringList mine = base;
    for (qsizetype i = 0; i < mine.size(); i += 100) mine[i] += QStringLiteral(" BIS");
    mine[1].clear();
    for (int i = 0; i < 10; ++i) mine << QStringLiteral("NUOVO %1").arg(i);
    return mine;
}

QString registryLine(int number, const QString& name) {
    archive::RegistryLine l;
    l.number = number;
    l.name = name.leftJustified(archive::RegistryLine::kNameWidth);
    l.group = QStringLiteral("FLOTTA").leftJustified(archive::RegistryLine::kGroupWidth);
    l.tag = number;
    return l.format();
}

class FixedClock : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 12, 13), QTime(10, 15, 30)); }
};

}  // namespace

// The group list editor's save of a list of `count` names, the file as the window read it.
static void BM_GroupListSave(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const platform::WorkFolder folder(dir.path());
    const archive::GroupList list = archive::GroupList::vehicleGroups(folder);
    const QStringList base = groupNames(count);
    const QStringList mine = changedNames(base);
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!platform::text::rewriteLines(list.path(), base).ok()) state.SkipWithError("cannot write gruppi.txt");
        state.ResumeTiming();
        const double start = bench::cpuSeconds();
        const auto saved = list.save(base, mine);
        cpu += bench::cpuSeconds() - start;
        if (!saved.ok() || saved.value().names.size() != count + 9) state.SkipWithError("save failed");
    }
    state.counters["cpu_s_per_save"] = benchmark::Counter(cpu / double(state.iterations()));
}
BENCHMARK(BM_GroupListSave)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The reference: the same list written whole, as a save without any merge would.
static void BM_GroupListPlainRewrite(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("gruppi.txt"));
    const QStringList names = changedNames(groupNames(count));
    for (auto _ : state)
        if (!platform::text::rewriteLines(path, names).ok()) state.SkipWithError("cannot write gruppi.txt");
}
BENCHMARK(BM_GroupListPlainRewrite)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// The registry editor's save of a full registry (9,999 vehicles): some names edited, some numbers changed, an
// entry removed and new ones added, with its backup and the older program's list.
static void BM_RegistrySave(benchmark::State& state) {
    QTemporaryDir dir;
    const platform::WorkFolder folder(dir.path());
    const archive::RegistryFile file(folder, archive::RegistryKind::Vehicles);
    FixedClock clock;
    QStringList base;
    for (int n = 1; n <= archive::RegistryLine::kMaxNumber; n += n % 5 == 0 ? 2 : 1) base << registryLine(n, QStringLiteral("MEZZO %1").arg(n));
    QStringList rows = base;
    for (qsizetype i = 0; i < rows.size(); i += 50) rows[i] = rows[i].left(5) + QStringLiteral("RINOMINATO").leftJustified(40) + rows[i].mid(45);
    for (qsizetype i = 7; i < rows.size(); i += 500) rows[i] = registryLine(archive::RegistryLine::numberOf(rows[i]) + 1, QStringLiteral("SPOSTATO"));
    rows[3].clear();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!platform::text::rewriteLines(file.path(), base).ok()) state.SkipWithError("cannot write auto.txt");
        QDir(folder.find(QStringLiteral("BKAuto"))).removeRecursively();
        state.ResumeTiming();
        const double start = bench::cpuSeconds();
        const auto saved = file.save(base, rows, {}, clock);
        cpu += bench::cpuSeconds() - start;
        if (!saved.ok() || !saved.value().conflicts.isEmpty()) state.SkipWithError("save failed");
    }
    state.counters["cpu_s_per_save"] = benchmark::Counter(cpu / double(state.iterations()));
}
BENCHMARK(BM_RegistrySave)->Unit(benchmark::kMillisecond);

// The reference: the registry and the older program's list written together, as the save ends.
static void BM_RegistryPlainRewrite(benchmark::State& state) {
    QTemporaryDir dir;
    const platform::WorkFolder folder(dir.path());
    QByteArray registry, legacy;
    for (int n = 1; n <= archive::RegistryLine::kMaxNumber; ++n) {
        registry += platform::text::toDisk(registryLine(n, QStringLiteral("MEZZO %1").arg(n))) + "\r\n";
        legacy += archive::fourDigits(n).toLatin1() + " MEZZO " + QByteArray::number(n) + "\r\n";
    }
    for (auto _ : state)
        if (!platform::rewriteTogether({{folder.find(QStringLiteral("auto.txt")), registry},
                                        {folder.find(QStringLiteral("automezzi.txt")), legacy}})
                 .ok())
            state.SkipWithError("cannot write the registry");
}
BENCHMARK(BM_RegistryPlainRewrite)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runInApplication<QCoreApplication>(argc, argv); }
