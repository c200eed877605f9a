#include "archive/GroupList.h"
#include "archive/LastKmFile.h"
#include "archive/RegistryFile.h"
#include "cards/UidList.h"
#include "link/ConnectionList.h"
#include "maintenance/MaintenanceFiles.h"
#include "messages/MessageFile.h"
#include "shell/RefusedLines.h"
#include "shell/StartupFiles.h"
#include "tanks/MobileTanks.h"
#include "tanks/TankNames.h"
#include "tanks/TankStock.h"

#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>

// Files another account of the installation may plant in the working folder: each kind read whole has a bound fit
// for its format, past which it is refused unread; up to it, a file full of bad lines costs the log a few lines.

namespace {

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

template <class R>
platform::Status statusOf(const R& r) {
    return r.ok() ? platform::success() : platform::Status(r.error());
}

// `size` bytes of `line` and its line end again and again (the last one cut where the size ends).
QByteArray filled(const QByteArray& line, qint64 size) {
    QByteArray out;
    out.reserve(size + line.size() + 2);
    while (out.size() < size) out += line + "\r\n";
    out.truncate(size);
    return out;
}

struct Kind {
    const char* file;
    qint64 bound;
    QByteArray badLine;  // a line its reader refuses or passes over
    std::function<platform::Status(support::TestServices&)> read;
};

const Kind kKinds[] = {
    {"giacenze_sospese.txt", tanks::TankStock::kPendingLargestFile, "xx;yy",
     [](support::TestServices& t) {
         tanks::TankStock stock(t.tmp.folder(), t.log);
         return statusOf(stock.applyPending());
     }},
    {"giacenze.txt", tanks::TankStock::kLargestFile, "nessun numero",
     [](support::TestServices& t) { return tanks::TankStock(t.tmp.folder(), t.log).load(); }},
    {"scadenze.txt", maintenance::files::kDeadlinesLargestFile, "0000,000000,000000,OLIO",
     [](support::TestServices& t) {
         return statusOf(maintenance::readMaintenanceDeadlines(
             t.tmp.folder(), t.log, t.clock, [&t](const QString& line) { t.services.dialogs.showMessage(line); },
             [&t](qsizetype more) { t.services.dialogs.showMessage(QString::number(more)); }));
     }},
    {"ultimadig.txt", archive::LastKmFile::kLargestFile, "zz",
     [](support::TestServices& t) { return statusOf(archive::LastKmFile(t.tmp.folder(), t.log).readEntries()); }},
    {"auto.txt", archive::RegistryFile::kLargestFile, "non una riga di registro",
     [](support::TestServices& t) {
         return statusOf(archive::RegistryFile(t.tmp.folder(), archive::RegistryKind::Vehicles).fileLines());
     }},
    {"gruppi.txt", archive::GroupList::kLargestFile, "",
     [](support::TestServices& t) { return statusOf(archive::GroupList::vehicleGroups(t.tmp.folder()).load()); }},
    {"listacisterne.txt", tanks::TankNames::kLargestFile, "",
     [](support::TestServices& t) { return tanks::TankNames(t.tmp.folder()).load("CISTERNA"); }},
    {"cistmobili.txt", tanks::kMobileTankListLargestFile, "x",
     [](support::TestServices& t) { return statusOf(tanks::readMobileTankList(t.tmp.folder())); }},
    {"impianti.txt", comlink::ConnectionList::kLargestFile, "x",
     [](support::TestServices& t) { return statusOf(comlink::ConnectionList(t.tmp.folder()).load()); }},
};

}  // namespace

TEST(PlantedFiles, EachKindPastItsBoundIsRefusedUnreadAndUpToItTellsFewLines) {
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.file);
        {
            support::TestServices t;
            const QByteArray planted = filled(k.badLine, k.bound + 1);
            t.tmp.write(k.file, planted);
            const auto read = k.read(t);
            ASSERT_FALSE(read.ok());
            EXPECT_TRUE(read.error().detail.contains(k.file) &&
                        read.error().detail.contains(QString("troppo grande (%1 byte, al massimo %2)").arg(k.bound + 1).arg(k.bound)))
                << qPrintable(read.error().detail);
            EXPECT_EQ(t.tmp.read(k.file), planted);  // never rewritten from what was not read
            EXPECT_LT(QFileInfo(t.tmp.file("VIREO.LOG")).size(), 2048);
        }
        {
            support::TestServices t;
            t.tmp.write(k.file, filled(k.badLine, k.bound));
            const auto read = k.read(t);
            EXPECT_TRUE(read.ok()) << qPrintable(read.error().detail);
            // A few lines told, then a count: never a line for each.
            EXPECT_LT(QFileInfo(t.tmp.file("VIREO.LOG")).size(), 4096);
            EXPECT_LE(t.dialogs.texts().size(), shell::RefusedLines::kShown + 1) << t.dialogs.texts().join('|').toStdString();
        }
    }
}

// The whole program started over a folder where another account planted a file of each kind read at the start,
// full of bad lines up to its bound: the start tells a few lines of each and a count, and its log stays small. A
// file past its bound (16 MiB, the most a reader used to take) is refused unread and told with its file.
TEST(PlantedFiles, AStartOverPlantedFilesStaysBounded) {
    const char* kStartFiles[] = {"giacenze_sospese.txt", "scadenze.txt", "ultimadig.txt"};
    const auto plant = [&](support::RunningProgram& p, bool pastBound) {
        for (const Kind& k : kKinds)
            for (const char* name : kStartFiles)
                if (QLatin1String(k.file) == QLatin1String(name))
                    p.t.tmp.write(k.file, filled(k.badLine, pastBound ? 16 << 20 : k.bound));
    };
    {
        support::RunningProgram p;
        plant(p, false);
        p.start();
        EXPECT_LT(QFileInfo(p.t.tmp.file("VIREO.LOG")).size(), 16 * 1024);
        EXPECT_LE(p.t.dialogs.texts().size(), 2 * (shell::RefusedLines::kShown + 1)) << p.t.dialogs.texts().join('|').toStdString();
        const QString log = QString::fromLatin1(p.t.tmp.read("VIREO.LOG"));
        EXPECT_TRUE(log.contains("giacenze_sospese.txt: riga non valida: altre ")) << log.toStdString();
        EXPECT_TRUE(log.contains("Riga tolta da scadenze.txt")) << log.toStdString();
        EXPECT_FALSE(p.t.tmp.exists("giacenze_sospese.txt"));  // applied: none of its lines held a change
    }
    {
        support::RunningProgram p;
        plant(p, true);
        p.start();
        EXPECT_LT(QFileInfo(p.t.tmp.file("VIREO.LOG")).size(), 16 * 1024);
        const QString told = p.t.dialogs.texts().join('|') + QString::fromLatin1(p.t.tmp.read("VIREO.LOG"));
        for (const char* name : {"giacenze_sospese.txt", "scadenze.txt"})
            EXPECT_TRUE(told.contains(QString("%1: file troppo grande").arg(name))) << name << told.toStdString();
        for (const char* name : kStartFiles) EXPECT_EQ(QFileInfo(p.t.tmp.file(name)).size(), 16 << 20) << name;
        EXPECT_FALSE(QFileInfo(p.t.tmp.file("BKManut")).exists());  // nothing copied of a file not read
    }
}

// Files the start reads a line at a time, planted as one line at the edges of their kind's bound and as one line of
// 2 GiB (a sparse file: it costs whoever plants it no disk). The window comes; a file past its bound is told once,
// with its length and bound, and left as it is; a line past its format's longest is passed over, never held; a
// message file of bad pieces shows a few boxes and a count.
TEST(PlantedFiles, AStartReadsEveryLineStreamWithinItsBounds) {
    const struct {
        const char* file;
        qint64 bound;
        QByteArray settings;
    } names[] = {
        {"scartaPompe.txt", shell::kPumpTableLargestFile, {}},
        {"pompe.txt", shell::kPumpTableLargestFile, {}},
        {"prodotti.txt", shell::kPumpTableLargestFile, {}},
        {"sondeliv.txt", shell::kPumpTableLargestFile, {}},
        {"UIDList.txt", cards::UidList::kLargestFile, "UIDlist=SI\r\n"},
        {"linguadef.txt", messages::kLargestMessageFile, {}},
    };
    {
        support::RunningProgram warm;  // what any start takes, before the peak is measured
        warm.start();
    }
    for (const auto& n : names) {
        for (const qint64 size : {n.bound - 1, n.bound, n.bound + 1, qint64(2) << 30}) {
            SCOPED_TRACE(std::string(n.file) + " of " + std::to_string(size) + " bytes");
            const long before = peakKiB();
            support::RunningProgram p;
            p.t.tmp.write(n.file, size < (qint64(1) << 30) ? QByteArray(size, 'x') : QByteArray());
            if (size >= (qint64(1) << 30)) {
                ASSERT_EQ(::truncate(QFile::encodeName(p.t.tmp.file(n.file)).constData(), off_t(size)), 0);
            }
            p.start(n.settings);
            support::showLaidOut(p.main());
            EXPECT_TRUE(p.main().isVisible());
            EXPECT_FALSE(p.t.end.requested());
            const QStringList told = p.t.dialogs.texts();
            const QString refusal = QString("%1: file troppo grande (%2 byte, al massimo %3)").arg(n.file).arg(size).arg(n.bound);
            // The UID list's box is the program's own words; its reason goes to the log, as every start file's.
            const QString box = QLatin1String(n.file) == "UIDList.txt" ? QString("Error load UIDList!") : refusal;
            EXPECT_EQ(told.filter(box).size(), size > n.bound ? 1 : 0) << told.join('|').left(2000).toStdString();
            if (QLatin1String(n.file) != "linguadef.txt") {  // the message loader tells it in its box alone
                EXPECT_EQ(QString::fromLatin1(p.t.tmp.read("VIREO.LOG")).contains(refusal), size > n.bound);
            }
            EXPECT_LE(told.size(), shell::RefusedLines::kShown + 2) << told.join('|').left(2000).toStdString();
            EXPECT_EQ(QFileInfo(p.t.tmp.file(n.file)).size(), size) << "left as it was";
            EXPECT_LT(peakKiB() - before, 64 * 1024) << "KiB more than a start takes";
        }
    }
}
