// The online download as the user starts it: the main window's button and the check timer's automatic run,
// with the hosts and seeds that winvirfree.ini names, against the fake online service.
#include "app/AppContext.h"
#include "app/OnlineDownloadWiring.h"
#include "app/TFormComPort.h"
#include "online/OnlineCsvExport.h"
#include "online/OnlineDownload.h"
#include "online/OnlineRecordLine.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"

#include "CrashPoint.h"
#include "FakeOnlineService.h"
#include "FileFault.h"
#include "FixedClock.h"
#include "GroupAccount.h"
#include "OnlineLineBuilder.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "ResentRecords.h"
#include "RunningProgram.h"
#include "UnattendedRun.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QSet>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

namespace {

struct OnlineStation {
    support::RunningProgram p;
    peers::FakeOnlineService service;
    peers::RefuellingExport exportPage;

    // `records`: the service's records (the worked example's unless given), added before the program starts;
    // `pumpFlags`: scartaPompe.txt, when given.
    explicit OnlineStation(const QByteArray& extraData = {}, std::optional<QByteArrayList> records = {},
                           const QByteArray& pumpFlags = {}) {
        EXPECT_TRUE(service.listen());
        service.setSeeds({'k', '2', 'w'});
        service.addAccount("1234");
        service.addAccount("0042");
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        if (!records) {
            auto b = support::OnlineLineBuilder::workedExample();
            b.kindByte = 0x10;
            records = QByteArrayList{b.standardLine()};
        }
        for (const QByteArray& line : *records) exportPage.add(line);
        p.t.tmp.write("vol.def", "1234\r\n");
        if (!pumpFlags.isEmpty()) p.t.tmp.write("scartaPompe.txt", pumpFlags);
        p.t.clock.setScale(0.1);  // the check timer's first tick soon, the login limit still generous
        p.start("fluvexCM=0042\r\n" + extraData + "[Hosts]\r\nOnlineService=" + service.host().toLatin1() +
                "\r\nTeskService=" + service.host().toLatin1() + "\r\n[Online]\r\nSeeds=k2w\r\n");
    }
};

}  // namespace

TEST(OnlineDownloadButton, DownloadsThenExportsToVireoCsv) {
    OnlineStation s;
    s.p.click("SpeedButtonOrsaPumpsDownload");
    EXPECT_EQ(s.p.t.tmp.read("VIREO.ULT"), "0107,0042,123456,01,0050.00,09,45,20240115,032\r\n");
    EXPECT_TRUE(s.p.t.tmp.read("VIREO.CSV").startsWith("01;0000000;01;01;15/01/2024;09:45;0107;0042;"));
    EXPECT_FALSE(s.p.t.tmp.exists("rifoonline.dat"));
    EXPECT_TRUE(s.p.find("SpeedButtonOrsaPumpsDownload")->isEnabled());
    EXPECT_TRUE(s.service.problems().isEmpty()) << qPrintable(s.service.problems());
    // The id of the page is in the settings file.
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("FluvexUltimoID=00001234"));
}

TEST(OnlineDownloadButton, CheckTimerRunsTheDownloadOnceWhenAsked) {
    OnlineStation s("autoScarico=SI\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&s] { return s.p.t.tmp.exists("VIREO.CSV"); }, 20000));
    EXPECT_EQ(s.exportPage.askedIds(), QStringList{"0"});
    EXPECT_TRUE(s.p.t.tmp.read("VIREO.ULT").startsWith("0107,0042"));
}

// A refuelling whose line carries the card's UID reaches the archive and the stock like any other, and the id
// moves past it only with it stored.
TEST(OnlineDownloadButton, ARefuellingWithACardUidIsStoredLikeAnyOther) {
    OnlineStation s("FluvexUltimoID=00001234\r\n");  // the station's own record stored before
    s.p.t.tmp.write("giacenze.txt", QByteArray("001000.00\r\n").repeated(99));
    ASSERT_TRUE(s.p.ctx.tankStock().load().ok());
    auto withUid = support::OnlineLineBuilder::workedExample();
    withUid.kindByte = 0x10;
    withUid.recordId = "00001235";
    withUid.vehicle = 11;
    auto plain = withUid;
    plain.recordId = "00001236";
    plain.vehicle = 12;
    plain.pulses = 1000;  // 10.00 litres
    s.exportPage.add(withUid.uidLine());
    s.exportPage.add(plain.shortLine());

    s.p.click("SpeedButtonOrsaPumpsDownload");

    EXPECT_EQ(s.p.t.tmp.read("VIREO.ULT"), "0107,0011,123456,01,0050.00,09,45,20240115,032\r\n"
                                           "0107,0012,123456,01,0010.00,09,45,20240115,032\r\n");
    EXPECT_TRUE(s.p.t.tmp.read("giacenze.txt").startsWith("000940.00\r\n")) << s.p.t.tmp.read("giacenze.txt").left(40).constData();
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("FluvexUltimoID=00001236"));
    EXPECT_EQ(s.exportPage.askedIds(), QStringList{"00001234"});
}

// rifoonline.dat keeps the bound its export reads within. A page that would take it past the bound is stored nowhere,
// told once (the file, its length, the bound, the way on), and the download stops; the service sends the page again
// once the export, which could not write VIREO.CSV at first (a folder at its name), has emptied the file.
TEST(OnlineDownloadButton, APageTheRepliesFileCannotTakeWaitsAtTheServiceUntilTheExportEmptiesIt) {
    OnlineStation s;
    auto pageRecord = support::OnlineLineBuilder::workedExample();
    pageRecord.kindByte = 0x10;
    const QByteArray page = s.exportPage.header + "\n" + pageRecord.standardLine() + "\n";
    // An earlier record, then blank lines the export passes over, one byte more than leaves room for the page.
    auto earlier = pageRecord;
    earlier.recordId = "00000007";
    earlier.vehicle = 77;
    const QByteArray head = earlier.standardLine() + "\r\n";
    const qint64 size = online::OnlineCsvExport::kLargestInput - page.size() + 1;
    const QByteArray planted = head + QByteArray(qsizetype(size) - head.size() - 2, ' ') + "\r\n";
    s.p.t.tmp.write("rifoonline.dat", planted);
    ASSERT_TRUE(QDir(s.p.t.tmp.path()).mkdir(QStringLiteral("VIREO.CSV")));
    const QString bound = QString::number(online::OnlineCsvExport::kLargestInput);
    const auto refusals = [&s, &bound] { return s.p.t.dialogs.texts().filter(bound); };

    s.p.click("SpeedButtonOrsaPumpsDownload");
    ASSERT_EQ(refusals().size(), 1) << s.p.t.dialogs.texts().join('\n').toStdString();
    const QString told = refusals().first();
    EXPECT_TRUE(told.contains(s.p.t.tmp.file("rifoonline.dat") + ": " + QString::number(planted.size()) + " byte") &&
                told.contains("VIREO.CSV deve poter essere scritto"))
        << told.toStdString();
    EXPECT_TRUE(s.p.t.tmp.read("rifoonline.dat") == planted);
    EXPECT_FALSE(s.p.t.tmp.read("VIREO.SAV").contains(",0042,"));
    EXPECT_FALSE(s.p.t.tmp.read("winvirfree.ini").contains("FluvexUltimoID=00001234"));

    ASSERT_TRUE(QDir(s.p.t.tmp.path()).rmdir(QStringLiteral("VIREO.CSV")));
    s.p.t.dialogs.clear();
    s.p.click("SpeedButtonOrsaPumpsDownload");  // the file still full: refused again, then exported
    EXPECT_EQ(refusals().size(), 1);
    EXPECT_FALSE(s.p.t.tmp.exists("rifoonline.dat"));
    s.p.t.dialogs.clear();
    s.p.click("SpeedButtonOrsaPumpsDownload");
    EXPECT_TRUE(refusals().isEmpty());
    const QByteArray csv = s.p.t.tmp.read("VIREO.CSV");
    EXPECT_EQ(csv.count('\n'), 2) << csv.constData();
    EXPECT_TRUE(csv.contains(";0107;0077;") && csv.contains(";0107;0042;")) << csv.constData();
    EXPECT_EQ(s.p.t.tmp.read("VIREO.SAV"), "0107,0042,123456,01,0050.00,09,45,20240115,032\r\n");
    EXPECT_EQ(s.exportPage.askedIds(), QStringList({"0", "0", "0"}));
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("FluvexUltimoID=00001234"));
}

namespace {

// An installation that downloads from the local online service as "winvirfree SCARICO" does, each run a whole start
// of the program over the same folder. Nothing here starts a thread, so a kill sweep may fork it.
struct ScaricoInstallation {
    support::TestServices t;
    peers::FakeOnlineService service;
    peers::RefuellingExport exportPage;

    // `startedBefore`: the files an earlier start left (default tables, the message file), so a run starts as on an
    // installation in use.
    explicit ScaricoInstallation(int records, const std::map<QString, QByteArray>& startedBefore = {}) {
        for (const auto& [name, bytes] : startedBefore) t.tmp.write(name, bytes);
        EXPECT_TRUE(service.listen());
        service.setSeeds({'k', '2', 'w'});
        service.addAccount("1234");
        service.addAccount("0042");
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        for (int id = 10; id < 10 + records; ++id) {
            auto b = support::OnlineLineBuilder::workedExample();
            b.kindByte = 0x10;
            b.recordId = QByteArray::number(id).rightJustified(8, '0');
            exportPage.add(b.standardLine());
        }
        t.tmp.write("vol.def", "1234\r\n");
        QDir(t.tmp.path()).mkpath(QStringLiteral("tmp"));
        support::writeKnownVersionSettings(
            t.tmp, "LocalTmpFiles=" + (t.tmp.path() + "/tmp/").toUtf8() + "\r\nfluvexCM=0042\r\nFluvexUltimoID=5\r\n" +
                       "[Hosts]\r\nOnlineService=" + service.host().toLatin1() + "\r\nTeskService=" +
                       service.host().toLatin1() + "\r\n[Online]\r\nSeeds=k2w\r\n");
        t.services.programArgument = QStringLiteral("SCARICO");
    }
    // One run: the start (which ends what an earlier run left before it reads anything) and the download.
    void run() {
        app::AppContext ctx(t.services);
        ASSERT_TRUE(ctx.createWindows(app::AppContext::programWindows()));
        ctx.windows().formComPort->show();
    }
    QByteArray lastId() const {
        const QByteArray ini = t.tmp.read("winvirfree.ini");
        const qsizetype at = ini.indexOf("FluvexUltimoID=");
        return at < 0 ? QByteArray() : ini.mid(at + 15, ini.indexOf('\r', at) - at - 15);
    }
};

}  // namespace

// "winvirfree SCARICO" while another run holds the folder, with the writer lock set up as the program sets it up for a
// run nobody attends: the page is refused after one wait, and the settings at the end are only tried. Each notice
// names its file and the holder; one says how long it was waited for. The lock's waits run on a clock of their own at
// a hundredth; the service's answers keep their real limits, so the page always comes before the wait.
TEST(ScaricoBusy, AFolderHeldByAnotherRunCostsOneWaitAndEveryNoticeNamesItsHolder) {
    ScaricoInstallation o(1);
    const QString holder = QStringLiteral("mario su UFFICIO-2, winvirfree (processo 7)");
    support::OtherRun other(o.t.tmp.path(), holder);
    ASSERT_TRUE(other.holding());
    const support::FixedClock lockWaits(o.t.clock.now(), 0.01);
    const auto set = platform::WriterLock::install({&lockWaits, platform::WriterLock::kWaitMs, QStringLiteral("luigi"), {}, true});
    const QByteArray ini = o.t.tmp.read("winvirfree.ini");
    o.run();
    EXPECT_FALSE(o.t.tmp.exists("VIREO.SAV"));
    EXPECT_EQ(o.t.tmp.read("winvirfree.ini"), ini);
    const QString left = platform::text::fromDisk(o.t.tmp.read("avvisi.txt"));
    EXPECT_EQ(left.count(QStringLiteral("da piu' di 30 secondi")), 1) << left.toStdString();
    const QStringList notices = left.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
    EXPECT_EQ(notices.filter(QStringLiteral("file di dati in modifica da un altro programma (") + holder + ')').size(), 2)
        << left.toStdString();
    EXPECT_EQ(notices.filter(QStringLiteral("Try - Catch WriteIniFile\n") + o.t.tmp.file("winvirfree.ini") + ": ").size(), 1)
        << left.toStdString();
}

// A kill at any change of a two-page "winvirfree SCARICO", then the next run: every refuelling once in every file
// (the replies kept for VIREO.CSV included), the stock lowered once and the id where the whole download leaves it.
// Each point starts the whole program twice, so the points are dealt to kShares tests that CTest runs side by side:
// share k takes the changes k+1, k+1+kShares, ...
class ScaricoKill : public ::testing::TestWithParam<int> {};
constexpr int kShares = 12;

TEST_P(ScaricoKill, AKillAtAnyChangeThenTheNextRunLeaveEveryRefuellingOnce) {
    constexpr int kRecords = online::OnlineDownload::kPageSize + 1;
    // What differs with where the kill came: the log, the last call's batch and reply, the settings' other keys.
    // The replies file holds one reply per call (a call with nothing new too): its records are counted instead.
    const QStringList except = {"VIREO.LOG", "VIREO.ULT", "rifoonline.txt", "lasthost.txt", "winvirfree.ini",
                                "winvirfree.usr", "volserver.usr", "avvisi.txt", "tmp/", "rifoonline.dat"};
    const auto replied = [](const ScaricoInstallation& o) {
        QStringList ids;
        for (const QByteArray& line : o.t.tmp.read("rifoonline.dat").split('\n'))
            if (line.trimmed().size() >= 100) ids << QString::fromLatin1(line.left(8));
        return ids;
    };
    const auto startedBefore = [] {
        ScaricoInstallation plain(0);
        plain.t.services.programArgument.clear();
        {
            app::AppContext ctx(plain.t.services);
            EXPECT_TRUE(ctx.createWindows(app::AppContext::programWindows()));
        }
        return plain.t.tmp.snapshot({"VIREO.LOG", "winvirfree.ini"});
    }();
    const auto expected = [&] {
        ScaricoInstallation reference(kRecords, startedBefore);
        reference.run();
        reference.run();
        EXPECT_EQ(reference.lastId(), "00000910");
        return reference.t.tmp.settledSnapshot(except);
    }();
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), kRecords);
    QStringList everyId;
    for (int id = 10; id < 10 + kRecords; ++id) everyId << QString::number(id).rightJustified(8, '0');

    const QByteArray kOther = "0107,0042,123456,02,0012.00,08,15,20240114,032\r\n";
    auto expectedBeside = expected;  // every file but VIREO.SAV, which holds the other program's line too
    expectedBeside.erase("VIREO.SAV");
    int kills = 0;
    for (int n = 1 + GetParam();; n += kShares) {
        SCOPED_TRACE(n);
        ScaricoInstallation o(kRecords, startedBefore);
        // The archive's copies take their writes as the files they copy do: kills at those writes stand for theirs.
        const auto killed = support::runKilledAt(o.t.tmp.path(), n, [&o] { o.run(); },
                                                 {"VIREO.LOG", "VIREO.DAT", "vireo.dap", "VIREO.UID", "vireo.sap",
                                                  "winvirfree.usr"});
        ASSERT_NE(killed, support::CrashRun::Broken);
        if (killed == support::CrashRun::Finished) break;
        ++kills;
        // Another program, running already, stores a refuelling of its own before the next start: it is never cut
        // back with the killed run's page.
        {
            platform::ChangeJournal other(o.t.tmp.path(), QStringLiteral("altro programma"));
            ASSERT_TRUE(other.begin().ok());
            ASSERT_TRUE(other.append(o.t.tmp.file("VIREO.SAV"), kOther).ok());
            ASSERT_TRUE(other.finish().ok());
        }
        o.run();
        EXPECT_EQ(o.lastId(), "00000910");
        EXPECT_EQ(o.t.tmp.changedSince(expectedBeside, except + QStringList{"VIREO.SAV"}), QStringList{});
        QByteArrayList stored = o.t.tmp.read("VIREO.SAV").split('\n');
        EXPECT_EQ(stored.removeAll(kOther.chopped(1)), 1);
        EXPECT_EQ(stored.join('\n'), expected.at("VIREO.SAV"));
        const QStringList ids = replied(o);
        EXPECT_TRUE(ids == everyId) << ids.size() << " replies kept, from " << ids.value(0).toStdString() << " to "
                                    << ids.value(ids.size() - 1).toStdString();
        EXPECT_EQ(o.t.tmp.leftCopies(), QStringList{});
    }
    EXPECT_GT(kills, 10 / kShares);
}

INSTANTIATE_TEST_SUITE_P(Shares, ScaricoKill, ::testing::Range(0, kShares));

// Two "winvirfree SCARICO" started together over one folder, as two stations (each its own instance guard): the run
// that reaches the service's download first is kept in its first page until the other has ended, so the other finds
// the download in progress, skips it and says so; every refuelling is stored once.
TEST(ScaricoTogether, TwoRunsStartedTogetherStoreEveryRefuellingOnce) {
    constexpr int kRecords = online::OnlineDownload::kPageSize + 1;
    ScaricoInstallation o(kRecords);
    o.service.failNext(peers::FakeOnlineService::Fault::Held, 1, peers::FakeOnlineService::Scope::Signed);
    QDir(o.t.tmp.path()).mkpath(QStringLiteral("station1"));
    QDir(o.t.tmp.path()).mkpath(QStringLiteral("station2"));
    QProcess first, second;
    support::prepareProgram(first, o.t.tmp, [&](QProcessEnvironment& env) { env.insert("TMPDIR", o.t.tmp.file("station1")); });
    support::prepareProgram(second, o.t.tmp, [&](QProcessEnvironment& env) { env.insert("TMPDIR", o.t.tmp.file("station2")); });
    first.start(QStringLiteral(WVF_WINVIRFREE), {QStringLiteral("SCARICO")});
    second.start(QStringLiteral(WVF_WINVIRFREE), {QStringLiteral("SCARICO")});
    const auto ended = [](const QProcess& p) { return p.state() == QProcess::NotRunning; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.service.heldCount() == 1 && (ended(first) || ended(second)); }, 120000));
    o.service.releaseHeld();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended(first) && ended(second); }, 120000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_EQ(o.t.tmp.read("VIREO.SAV").count('\n'), kRecords);
    QStringList replied;  // the replies kept for VIREO.CSV: each record once too
    for (const QByteArray& line : o.t.tmp.read("rifoonline.dat").split('\n'))
        if (line.trimmed().size() >= 100) replied << QString::fromLatin1(line.left(8));
    EXPECT_EQ(replied.size(), kRecords);
    EXPECT_EQ(replied.removeDuplicates(), 0);
    EXPECT_EQ(o.lastId(), "00000910");
    // The run that skipped leaves the reason for the next start with a user.
    EXPECT_TRUE(o.t.tmp.read("avvisi.txt").contains("scarico gia' in corso in un altro programma"))
        << o.t.tmp.read("avvisi.txt").constData();
}

namespace {

constexpr gid_t kGroup = 40000;  // the installation's group
constexpr uid_t kKilled = 40001;  // the account whose download is killed
constexpr uid_t kOther = 40002;   // another account of the group

// Every file and folder of the installation the killed account's and the group's, as the group recipe sets it up.
static_assert(kKilled == support::group::kAccount && kGroup == support::group::kGroup);
void shareWithTheGroup(const QString& folder) { support::group::shareWithTheGroup(folder); }

// `operation` in a child process as the account `uid` of the group with `umask` and the home folder `home`: whether
// it ended well. Forked, as the kill sweep is: the process has no other thread.
bool runAs(uid_t uid, mode_t umask, const QString& home, const std::function<void()>& operation) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(uid) != 0) std::_Exit(3);
        ::umask(umask);
        qputenv("HOME", QFile::encodeName(home));
        operation();
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The first point from `from` on at which `past` holds, for a `past` that stays true at every later point (a kill
// later in the run leaves at least as much done): the point a sweep one by one would stop at, found in a few runs
// by doubling the step and then halving the range. `limit` when no point up to it holds.
int firstPointPast(int from, int limit, const std::function<bool(int n)>& past) {
    int before = from - 1;  // the last point known not to hold
    int at = from;
    for (int step = 1; !past(at); step *= 2) {
        if (at >= limit) return limit;
        before = at;
        at = std::min(limit, at + step);
    }
    while (at - before > 1) {
        const int middle = before + (at - before) / 2;
        (past(middle) ? at : before) = middle;
    }
    return at;
}

}  // namespace

// A "winvirfree SCARICO" of one account (umask 022) killed at its first write to the data files, then the next start
// with its download from anywhere in the group: the same account on another station (another home folder), another
// account whatever its umask, the same account with a read-only home folder. Every refuelling is stored once in
// every file (the replies kept for VIREO.CSV too), and the other account's next download runs.
TEST(ScaricoKilledInTheGroup, AnyStartOfTheGroupEndsTheKilledDownloadWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the accounts of the group as processes of their own";
    constexpr int kRecords = online::OnlineDownload::kPageSize + 1;
    const QStringList except = {"VIREO.LOG", "VIREO.ULT", "rifoonline.txt", "lasthost.txt", "winvirfree.ini",
                                "winvirfree.usr", "volserver.usr", "avvisi.txt", "tmp/", "rifoonline.dat"};
    const auto expected = [&] {
        ScaricoInstallation reference(kRecords);
        reference.run();
        reference.run();
        return reference.t.tmp.settledSnapshot(except);
    }();
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), kRecords);
    struct Start {
        const char* name;
        uid_t uid;
        mode_t umask;
        const char* home;  // "own": a home of its own; "read-only": one it may not write
    };
    const Start kStarts[] = {
        {"the same account on another station", kKilled, 002, "own"},
        {"another account, umask 022", kOther, 022, "own"},
        {"another account, umask 007", kOther, 007, "own"},
        {"the same account, its home folder read-only", kKilled, 002, "read-only"},
    };
    int firstWrite = 1;  // the same point for every start
    for (const Start& c : kStarts) {
        SCOPED_TRACE(c.name);
        // Killed at the first write a change of its download notes: the earliest kill that leaves a journal's step.
        std::unique_ptr<ScaricoInstallation> o;
        for (int n = firstWrite; n < 400; ++n) {
            firstWrite = n;
            o = std::make_unique<ScaricoInstallation>(kRecords);
            shareWithTheGroup(o->t.tmp.path());
            ScaricoInstallation* at = o.get();
            const auto killed = support::runKilledAt(at->t.tmp.path(), n, [at] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kKilled) != 0) std::_Exit(3);
                ::umask(022);
                at->run();
            });
            ASSERT_EQ(killed, support::CrashRun::Killed) << n;
            const QStringList journals = QDir(at->t.tmp.path()).entryList({"wvfchange-*.jnl"}, QDir::Files);
            if (!journals.isEmpty() && at->t.tmp.read(journals[0]).contains("\nA\t")) break;
        }
        ASSERT_FALSE(QDir(o->t.tmp.path()).entryList({"wvfchange-*.jnl"}, QDir::Files).isEmpty());
        const QString home = o->t.tmp.path() + "-home";
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), c.uid, kGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), QLatin1String(c.home) == "read-only" ? 0555 : 0700), 0);

        ScaricoInstallation* at = o.get();
        EXPECT_TRUE(runAs(c.uid, c.umask, home, [at] { at->run(); }));
        EXPECT_EQ(o->lastId(), "00000910");
        EXPECT_EQ(o->t.tmp.changedSince(expected, except), QStringList{});
        QStringList ids;
        for (const QByteArray& line : o->t.tmp.read("rifoonline.dat").split('\n'))
            if (line.trimmed().size() >= 100) ids << QString::fromLatin1(line.left(8));
        EXPECT_EQ(ids.size(), kRecords);
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), kRecords);
        EXPECT_EQ(o->t.tmp.leftCopies(), QStringList{});

        // The other account's next download stores the service's next refuelling, on the files this one left.
        auto b = support::OnlineLineBuilder::workedExample();
        b.kindByte = 0x10;
        b.recordId = "00001000";
        o->exportPage.add(b.standardLine());
        EXPECT_TRUE(runAs(c.uid == kKilled ? kOther : kKilled, 022, home, [at] { at->run(); }));
        EXPECT_EQ(o->lastId(), "00001000");
        EXPECT_EQ(o->t.tmp.read("VIREO.SAV").count('\n'), kRecords + 1);
        EXPECT_FALSE(o->t.tmp.read("VIREO.LOG").contains("Permission denied")) << o->t.tmp.read("VIREO.LOG").right(2000).constData();
        QDir(home).removeRecursively();
    }
}

// A "winvirfree SCARICO" of one account killed at its first write to the data files, the account's secret lost
// (removed after the kill), or another account's file put at its name before the account's first run there, in a
// folder of the group or one with the sticky bit, with files the group may write or only read. The account's next
// start either ends the download whole (every refuelling once) or, where that needs rights its unproven journal may
// not use, leaves it whole and tells its user what it is and how to go on: nothing is stored over it meanwhile,
// nothing is doubled or lost. A file put at the secret's name costs only a notice: the secret is kept elsewhere.
TEST(ScaricoKilledInTheGroup, WithoutItsSecretTheKilledDownloadIsEndedWholeOrWaitsTold) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the accounts of the group as processes of their own";
    constexpr int kRecords = online::OnlineDownload::kPageSize + 1;
    enum class Secret { Kept, Missing, Planted };  // missing: removed after the kill; planted: before the first run
    struct Case {
        const char* name;
        mode_t folder;
        mode_t files;
        Secret secret;
        bool waits;
    };
    const Case kCases[] = {
        {"secret kept, sticky folder, files only the account may write", 03770, 0640, Secret::Kept, false},
        {"secret missing, files the group may write", 02770, 0660, Secret::Missing, false},
        {"secret missing, files only the account may write", 02770, 0640, Secret::Missing, true},
        {"secret planted, files only the account may write", 02770, 0640, Secret::Planted, false},
        {"secret planted, sticky folder", 03770, 0660, Secret::Planted, false},
        {"secret planted, sticky folder, files only the account may write", 03770, 0640, Secret::Planted, false},
        {"secret missing, sticky folder, files only the account may write", 03770, 0640, Secret::Missing, true},
    };
    // A refuelling another program stored before: the download appends to the archive, never makes it.
    const QByteArray kStored = "0107,0042,123456,02,0012.00,08,15,20240114,032\r\n";
    const QString secret = QStringLiteral("wvfsigillo-%1.chiave").arg(kKilled);
    int firstWrite = 1;  // about the same point for every case (a secret made or not moves it by a write or two)
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScaricoInstallation> o;
        QByteArray savAfterKill;
        // The first kill that leaves refuellings of the page in the archive.
        const auto killedAt = [&](int n) {
            o = std::make_unique<ScaricoInstallation>(kRecords);
            o->t.tmp.write("VIREO.SAV", kStored);
            shareWithTheGroup(o->t.tmp.path());
            QDirIterator files(o->t.tmp.path(), QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) ::chmod(QFile::encodeName(files.next()).constData(), c.files);
            ::chmod(QFile::encodeName(o->t.tmp.path()).constData(), c.folder);
            if (c.secret == Secret::Planted) {
                o->t.tmp.write(secret, QByteArray(32, 'x'));
                EXPECT_EQ(::chown(QFile::encodeName(o->t.tmp.file(secret)).constData(), kOther, kGroup), 0);
                EXPECT_EQ(::chmod(QFile::encodeName(o->t.tmp.file(secret)).constData(), 0600), 0);
            }
            ScaricoInstallation* at = o.get();
            const auto killed = support::runKilledAt(at->t.tmp.path(), n, [at] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kKilled) != 0) std::_Exit(3);
                ::umask(022);
                at->run();
            });
            EXPECT_NE(killed, support::CrashRun::Broken) << n;
            return killed != support::CrashRun::Killed || at->t.tmp.read("VIREO.SAV").size() > kStored.size();
        };
        firstWrite = firstPointPast(std::max(1, firstWrite - 4), 400, killedAt);
        ASSERT_TRUE(killedAt(firstWrite)) << firstWrite;
        ASSERT_FALSE(QDir(o->t.tmp.path()).entryList({"wvfchange-*.jnl"}, QDir::Files).isEmpty()) << firstWrite;
        if (c.secret == Secret::Missing) {
            ASSERT_TRUE(QFile::remove(o->t.tmp.file(secret)));
        }
        savAfterKill = o->t.tmp.read("VIREO.SAV");
        const QByteArray idAfterKill = o->lastId();
        const QString home = o->t.tmp.path() + "-home";
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kKilled, kGroup), 0);

        const QString toldBefore = platform::text::fromDisk(o->t.tmp.read("avvisi.txt"));
        ScaricoInstallation* at = o.get();
        runAs(kKilled, 022, home, [at] { at->run(); });
        const QString told = platform::text::fromDisk(o->t.tmp.read("avvisi.txt"));
        const bool waiting = QDir(o->t.tmp.path()).entryList({"wvfchange-*.jnl"}, QDir::Files).size() == 1;
        EXPECT_EQ(waiting, c.waits) << told.toStdString();
        if (waiting) {
            EXPECT_TRUE(told.contains("Operazione interrotta in sospeso") && told.contains("rimuovere a mano il giornale"))
                << told.toStdString();
            EXPECT_TRUE(o->t.tmp.read("VIREO.SAV") == savAfterKill) << "VIREO.SAV changed over the waiting change";
            EXPECT_EQ(o->lastId(), idAfterKill);
        } else {
            EXPECT_EQ(o->lastId(), "00000910");
            EXPECT_EQ(o->t.tmp.read("VIREO.SAV").count('\n'), kRecords + 1);
            EXPECT_EQ(QDir(o->t.tmp.path()).entryList({"wvfchange-*"}, QDir::Files), QStringList{});
        }
        // A file put at the secret's name costs a notice, once a run.
        const QString elsewhere = QStringLiteral("Sigillo delle operazioni di questo account tenuto in un altro file");
        EXPECT_EQ(told.count(elsewhere) - toldBefore.count(elsewhere), c.secret == Secret::Planted ? 1 : 0)
            << told.toStdString();
        // Every refuelling stored at most once.
        QStringList ids;
        for (const QByteArray& line : o->t.tmp.read("rifoonline.dat").split('\n'))
            if (line.trimmed().size() >= 100) ids << QString::fromLatin1(line.left(8));
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        QDir(home).removeRecursively();
    }
}

// A "winvirfree SCARICO" killed while its export wrote VIREO.CSV (0640, in a folder without the sticky bit), its
// journal renamed away by another member: the next run exports the kept replies again. Put back, with the lock
// file's count as it was, the journal is out of date: the next start sets it aside, told, and VIREO.CSV keeps every
// line the later export stored.
TEST(ScaricoKilledInTheGroup, AHiddenJournalOfTheCsvExportNeverCutsWhatALaterExportStored) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the accounts of the group as processes of their own";
    QByteArray replies;  // what earlier downloads kept for the export
    for (int id = 10; id < 310; ++id) {
        auto b = support::OnlineLineBuilder::workedExample();
        b.kindByte = 0x10;
        b.recordId = QByteArray::number(id).rightJustified(8, '0');
        replies += b.standardLine() + "\r\n";
    }
    const QString home = QDir::tempPath() + QStringLiteral("/wvf-csv-export-home-%1").arg(::getpid());
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), kKilled, kGroup), 0);
    // The online button: the download, then the export of the kept replies.
    const auto download = [](ScaricoInstallation* at) {
        at->t.services.programArgument.clear();
        app::AppContext ctx(at->t.services);
        ASSERT_TRUE(ctx.createWindows(app::AppContext::programWindows()));
        ctx.windows().formComPort->show();
        ctx.windows().formComPort->findChild<QAbstractButton*>("SpeedButtonOrsaPumpsDownload")->click();
    };
    std::unique_ptr<ScaricoInstallation> o;
    // The first kill with exported lines in VIREO.CSV.
    const auto killedAt = [&](int n) {
        o = std::make_unique<ScaricoInstallation>(0);
        o->t.tmp.write("rifoonline.dat", replies);
        shareWithTheGroup(o->t.tmp.path());
        QDirIterator files(o->t.tmp.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) ::chmod(QFile::encodeName(files.next()).constData(), 0640);
        ScaricoInstallation* at = o.get();
        const auto killed = support::runKilledAt(at->t.tmp.path(), n, [at, &home, &download] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kGroup) != 0 || ::setuid(kKilled) != 0) std::_Exit(3);
            ::umask(027);
            qputenv("HOME", QFile::encodeName(home));
            download(at);
        });
        EXPECT_NE(killed, support::CrashRun::Broken) << n;
        return killed != support::CrashRun::Killed || at->t.tmp.read("VIREO.CSV").size() > 0;
    };
    const int n = firstPointPast(1, 400, killedAt);
    ASSERT_TRUE(killedAt(n)) << n;
    // The export's journal open and the replies still kept.
    QString journal;
    for (const QString& name : QDir(o->t.tmp.path()).entryList({"wvfchange-*.jnl"}, QDir::Files))
        if (o->t.tmp.read(name).contains("Esportazione%20VIREO.CSV") && o->t.tmp.exists("rifoonline.dat")) journal = name;
    ASSERT_FALSE(journal.isEmpty()) << n;
    const QByteArray count = o->t.tmp.read("wvfscrittura.lck");
    ASSERT_TRUE(QFile::rename(o->t.tmp.file(journal), o->t.tmp.file("altrove")));
    ScaricoInstallation* at = o.get();
    EXPECT_TRUE(runAs(kKilled, 027, home, [at, &download] { download(at); }));
    const QByteArray exported = o->t.tmp.read("VIREO.CSV");
    ASSERT_GE(exported.count('\n'), 300);
    ASSERT_FALSE(o->t.tmp.exists("rifoonline.dat"));

    ASSERT_TRUE(QFile::rename(o->t.tmp.file("altrove"), o->t.tmp.file(journal)));
    o->t.tmp.write("wvfscrittura.lck", count);
    EXPECT_TRUE(runAs(kKilled, 027, home, [at] { at->run(); }));
    EXPECT_TRUE(o->t.tmp.read("VIREO.CSV") == exported) << o->t.tmp.read("VIREO.CSV").size() << " bytes left of "
                                                        << exported.size();
    EXPECT_TRUE(o->t.tmp.exists(journal + platform::ChangeJournal::kStaleSuffix));
    const QString told = platform::text::fromDisk(o->t.tmp.read("avvisi.txt"));
    EXPECT_TRUE(told.contains(journal) && told.contains("VIREO.CSV")) << told.toStdString();
    QDir(home).removeRecursively();
}

// The online button pressed twice against a service that lists its records in any order, sends records again, ends its
// lines by a CR alone, cuts its reply inside a line or sends it compressed unasked: every refuelling once in the
// archive and in VIREO.CSV (the ones the download refuses too, told once), its litres once off the stock, the id never
// past a record not taken, a cut or compressed reply told and nothing of it kept.
TEST(OnlineDownloadButton, EveryRefuellingOnceWhateverOrderRepeatOrCut) {
    QByteArray pumpFlags;  // the table's pump left out
    for (int p = 1; p <= 99; ++p)
        pumpFlags += QByteArray::number(p).rightJustified(2, '0') + (p == support::kLeftOutPump ? ",1\r\n" : ",0\r\n");
    for (const support::ResentCase& c : support::kResentCases) {
        SCOPED_TRACE(c.name);
        QByteArrayList records;
        for (const support::ServiceRecord& r : c.records) records << support::serviceLine(r);
        QByteArray held;
        for (int vehicle : c.held) held += support::archiveLine(vehicle);
        const auto s = std::make_unique<OnlineStation>("FluvexUltimoID=" + QByteArray::number(c.askedFrom) + "\r\n",
                                                       records, pumpFlags);
        s->exportPage.newestFirst = c.newestFirst;
        s->exportPage.sentAgain = c.sentAgain;
        s->exportPage.lineEnd = c.lineEnd;
        s->exportPage.lastLineEnded = c.lastLineEnded;
        s->exportPage.mostCalls = 10;
        auto& tmp = s->p.t.tmp;
        if (!held.isEmpty()) tmp.write("VIREO.SAV", held);
        tmp.write("giacenze.txt", QByteArray("001000.00\r\n").repeated(99));
        if (c.cut.line > 0) {
            s->service.setCutAt(c.cut.bytes(int(s->exportPage.header.size())));
            // The answer of the online host and then the Tesk host's, which the download asks after a failed one.
            s->service.failNext(peers::FakeOnlineService::Fault::ClosedEarly, 2);
        }
        if (c.gzipped) s->service.failNext(peers::FakeOnlineService::Fault::Gzipped, 2);
        const auto archive = [&tmp] { return tmp.exists("VIREO.SAV") ? tmp.read("VIREO.SAV") : QByteArray(); };
        const auto lastId = [&tmp] {
            const QByteArray ini = tmp.read("winvirfree.ini");
            const qsizetype at = ini.indexOf("FluvexUltimoID=");
            return at < 0 ? QByteArray() : ini.mid(at + 15, ini.indexOf('\r', at) - at - 15);
        };
        const auto stock = [&tmp, &c](const QList<int>& stored) {
            int litres = 1000;
            for (int i = c.held.size(); i < stored.size(); ++i) litres -= c.offTank1(stored[i]);
            return tmp.read("giacenze.txt").left(9) == QByteArray::number(litres).rightJustified(6, '0') + ".00";
        };

        // The button exports what the download stored to VIREO.CSV: each refuelling once there too.
        const auto exported = [&tmp] { return support::vehiclesInCsv(tmp.exists("VIREO.CSV") ? tmp.read("VIREO.CSV") : ""); };

        s->p.click("SpeedButtonOrsaPumpsDownload");
        EXPECT_EQ(support::vehiclesIn(archive()), c.afterFirst);
        EXPECT_EQ(lastId(), c.firstId);
        EXPECT_TRUE(stock(c.afterFirst)) << tmp.read("giacenze.txt").left(9).constData();
        const QStringList cutTold = s->p.t.dialogs.texts().filter(QString::fromLatin1(online::kReplyCutReason));
        EXPECT_EQ(cutTold.size(), c.cut.line > 0 ? 1 : 0) << s->p.t.dialogs.texts().join('\n').toStdString();
        const QStringList codingTold = s->p.t.dialogs.texts().filter(QStringLiteral("codifica non richiesta (Content-Encoding: gzip)"));
        EXPECT_EQ(codingTold.size(), c.gzipped ? 1 : 0) << s->p.t.dialogs.texts().join('\n').toStdString();
        if (c.passedOnToo.isEmpty()) {
            EXPECT_EQ(exported(), c.inCsv(c.afterFirst.mid(c.held.size())));
        }
        for (const support::ServiceRecord& r : c.later) s->exportPage.add(support::serviceLine(r));
        if (c.office) tmp.write("VIREO.SAV", c.office(archive()));
        if (c.nextYear) s->p.t.clock.set(QDateTime(QDate(2025, 1, 17), QTime(8, 0)));
        s->p.click("SpeedButtonOrsaPumpsDownload");
        EXPECT_EQ(support::vehiclesIn(archive()), c.afterSecond);
        if (c.office) {
            EXPECT_TRUE(archive().contains(",0011,001099,01,0012.00,")) << archive().constData();
            EXPECT_FALSE(archive().contains(",0011,000000,01,0011.00,")) << archive().constData();
        }
        EXPECT_EQ(lastId(), c.secondId);
        EXPECT_TRUE(stock(c.afterSecond)) << tmp.read("giacenze.txt").left(9).constData();
        EXPECT_EQ(exported(), c.inCsv(c.exported()));
        EXPECT_EQ(support::listedTwice(support::csvRefuellings(tmp.exists("VIREO.CSV") ? tmp.read("VIREO.CSV") : "")),
                  QList<QByteArray>{});
        for (int id : c.litresUnfit())
            EXPECT_EQ(QString::fromLatin1(tmp.read("VIREO.LOG"))
                          .count(online::kLitresUnfitText.arg(QString::number(id).rightJustified(8, '0'))), 1)
                << id;
        // A record on a day that never was is told when it first comes, not again when it is sent again.
        EXPECT_EQ(s->p.t.dialogs.texts().filter(QStringLiteral("data inesistente")),
                  c.noDays() > 0 ? QStringList{online::noDayNotice(int(c.noDays()))} : QStringList{});
        EXPECT_LE(s->exportPage.askedIds().size(), 4) << s->exportPage.askedIds().join(' ').toStdString();
        EXPECT_TRUE(s->service.problems().isEmpty()) << qPrintable(s->service.problems());
    }
}

// Twins of pump 1 (one refuelling of 1000 pulses, listed twice under two ids with 100 and 10 pulses a litre) stored by
// two downloads as 10.00 and 100.00 litres, then both sent again: a download reads the second by the factor of the
// first it saw, so the two no longer read as the lines stored; the service gave the same records, so neither is
// stored again, and the stock is lowered once for each.
TEST(OnlineDownloadButton, Pump1TwinsReadByTheOtherFactorWhenSentAgainComeOnce) {
    const support::ServiceRecord hundred{1011, 10, 1, 100, 0, support::ServiceRecord::None, {}, 1000};
    const support::ServiceRecord ten{1013, 10, 1, 10, 0, support::ServiceRecord::None, {}, 1000};
    OnlineStation s("FluvexUltimoID=1010\r\n", QByteArrayList{support::serviceLine(hundred)});
    auto& tmp = s.p.t.tmp;
    tmp.write("giacenze.txt", QByteArray("001000.00\r\n").repeated(99));
    s.p.click("SpeedButtonOrsaPumpsDownload");
    s.exportPage.add(support::serviceLine(ten));
    s.p.click("SpeedButtonOrsaPumpsDownload");
    const QByteArray stored = tmp.read("VIREO.SAV");
    ASSERT_EQ(stored.count('\n'), 2) << stored.constData();
    ASSERT_TRUE(stored.contains(",0010.00,") && stored.contains(",0100.00,")) << stored.constData();

    s.exportPage.sentAgain = 3;
    s.p.click("SpeedButtonOrsaPumpsDownload");
    EXPECT_EQ(tmp.read("VIREO.SAV"), stored);
    EXPECT_EQ(tmp.read("giacenze.txt").left(9), "000890.00");
    EXPECT_EQ(support::listedTwice(support::csvRefuellings(tmp.read("VIREO.CSV"))), QList<QByteArray>{});
    EXPECT_EQ(support::csvRefuellings(tmp.read("VIREO.CSV")).size(), 2);
}

// Records sent again while the archive cannot be read to its end: no record of the page is stored, the stock and the id
// stay, and the user is told the file and the system's reason; the next download, the archive readable, stores the
// records it does not hold.
TEST(OnlineDownloadButton, AnArchiveThatCannotBeReadStoresNothingOfAPageSentAgain) {
    QByteArrayList records;
    for (const support::ServiceRecord& r : {support::ServiceRecord{1010, 10}, {1011, 11}, {1012, 12}})
        records << support::serviceLine(r);
    OnlineStation s("FluvexUltimoID=1011\r\n", records);
    s.exportPage.sentAgain = 2;
    auto& tmp = s.p.t.tmp;
    // 1011 is sent again but not held: only the archive's end could tell.
    const QByteArray held = support::archiveLine(10);
    tmp.write("VIREO.SAV", held);
    const QByteArray stock = QByteArray("001000.00\r\n").repeated(99);
    tmp.write("giacenze.txt", stock);
    {
        const support::FileFault bad("VIREO.SAV", support::FileFault::Read, held.size());
        s.p.click("SpeedButtonOrsaPumpsDownload");
    }
    EXPECT_EQ(tmp.read("VIREO.SAV"), held);
    EXPECT_EQ(tmp.read("giacenze.txt"), stock);
    EXPECT_TRUE(tmp.read("winvirfree.ini").contains("FluvexUltimoID=1011\r\n"));
    const QString reason = support::FileFault::reason(support::FileFault::Read);
    EXPECT_EQ(s.p.t.dialogs.texts().filter(reason).filter(QStringLiteral("VIREO.SAV")).size(), 1)
        << s.p.t.dialogs.texts().join('\n').toStdString();

    s.p.click("SpeedButtonOrsaPumpsDownload");
    EXPECT_EQ(support::vehiclesIn(tmp.read("VIREO.SAV")), (QList<int>{10, 11, 12}));
    EXPECT_TRUE(tmp.read("winvirfree.ini").contains("FluvexUltimoID=00001012\r\n"));
}
