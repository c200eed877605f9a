// "winvirfree TELEFONA" as a scheduler starts it: a separate process without a display over a folder whose site
// list names simulated controllers. It downloads each, writes vireo.rep and ends by itself.
#include "ControllerSim.h"
#include "Printing.h"
#include "TestServices.h"
#include "UnattendedRun.h"

#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <gtest/gtest.h>

namespace {

QByteArray siteLine(const QString& description, const QString& number) {
    return (description.leftJustified(30) + number.leftJustified(30)).toLatin1() + "\r\n";
}

}  // namespace

TEST(Telefona, DownloadsEverySiteWritesTheReportAndEndsByItself) {
    support::TempWorkFolder folder;
    peers::ControllerSim north;
    peers::ControllerSim south;
    ASSERT_TRUE(north.isValid() && south.isValid());
    peers::ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30, r.km = 1000, r.pump = 1;
    r.vehicle = 7, r.pulses = 1234;
    north.addRecord(r);
    r.vehicle = 9, r.pulses = 2500;
    south.addRecord(r);
    // Nothing listens on the third site's port: three refused attempts.
    folder.write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.15.05\r\n");
    folder.write("impianti.txt", siteLine("Nord", north.tcpConnectionString()) + siteLine("Sud", south.tcpConnectionString()) +
                                     siteLine("Spento", "TCP:127.000.000.001:0009"));

    // Real time: about 20 s on an idle machine; the limit leaves a slow or busy one room.
    const auto run = support::runUnattended(folder, QStringLiteral("telefona"), 300000);
    ASSERT_TRUE(run.ended) << "winvirfree TELEFONA did not end by itself within 300 s; stderr: "
                           << run.standardError.constData() << "\nvireo.rep so far:\n"
                           << (folder.exists("vireo.rep") ? folder.read("vireo.rep").constData() : "(none)")
                           << "\nVIREO.LOG so far:\n"
                           << (folder.exists("VIREO.LOG") ? folder.read("VIREO.LOG").constData() : "(none)");
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);

    const QByteArray sav = folder.read("VIREO.SAV");
    EXPECT_TRUE(sav.contains("0000,0007,001000,01,0012.34,08,30,20241212,000\r\n")) << sav.constData();
    EXPECT_TRUE(sav.contains("0000,0009,001000,01,0025.00,08,30,20241212,000\r\n")) << sav.constData();
    EXPECT_TRUE(north.wasCleared());
    EXPECT_TRUE(south.wasCleared());
    const QString rep = platform::text::fromDisk(folder.read("vireo.rep"));
    EXPECT_TRUE(rep.contains("Report dello scarico:\nDeposito:" + QStringLiteral("Nord").leftJustified(30) +
                             " Dati scaricati\nDeposito:" + QStringLiteral("Spento").leftJustified(30) +
                             " DATI NON SCARICATI!!!!\nDeposito:" + QStringLiteral("Sud").leftJustified(30) +
                             " Dati scaricati\nFine scarico:"))
        << rep.toStdString();
    EXPECT_EQ(rep.count(" Prova n."), 5);
    // The run was logged from start to end.
    const QByteArray log = folder.read("VIREO.LOG");
    EXPECT_TRUE(log.contains("Start program:")) << log.constData();
    EXPECT_TRUE(log.contains("End program:")) << log.constData();
}

// A settings file past its bound is no new installation: the scheduled run goes on with the defaults and does its
// job, tells the file once (a notice for the next attended start) and never rewrites it.
TEST(Telefona, ASettingsFilePastItsBoundLeavesTheDefaultsAndTheRunDoesItsJob) {
    support::TempWorkFolder folder;
    peers::ControllerSim site;
    ASSERT_TRUE(site.isValid());
    peers::ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30, r.km = 1000, r.pump = 1;
    r.vehicle = 7, r.pulses = 1234;
    site.addRecord(r);
    QByteArray planted = "[Data]\r\nCurrentVertion=01.15.05\r\n";
    while (planted.size() <= platform::IniFile::kLargestFile) planted += "; riempimento\r\n";
    folder.write("winvirfree.ini", planted);
    folder.write("impianti.txt", siteLine("Nord", site.tcpConnectionString()));

    const auto run = support::runUnattended(folder, QStringLiteral("TELEFONA"), 300000);
    ASSERT_TRUE(run.ended) << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 0);
    const QByteArray log = folder.read("VIREO.LOG");
    EXPECT_TRUE(site.wasCleared()) << log.constData();
    EXPECT_TRUE(folder.read("VIREO.SAV").contains("0000,0007,001000,01,0012.34,08,30,20241212,000\r\n"));
    EXPECT_EQ(folder.read("winvirfree.ini"), planted);
    EXPECT_FALSE(log.contains("PRIMA ESECUZIONE")) << log.constData();
    const QByteArray notices = folder.exists("avvisi.txt") ? folder.read("avvisi.txt") : QByteArray();
    EXPECT_EQ(notices.count("Avviso "), 1) << notices.constData();
    EXPECT_TRUE(notices.contains("winvirfree.ini") && notices.contains("troppo grande")) << notices.constData();
    EXPECT_EQ(notices.count("winvirfree.ini"), 1) << "the notice names the file once: " << notices.constData();
}
