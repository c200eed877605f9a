// The online download as the user starts it: the main window's button and the check timer's automatic run,
// with the hosts and seeds that winvirfree.ini names, against the fake online service.
#include "app/OnlineDownloadWiring.h"
#include "online/OnlineDownload.h"

#include "FakeOnlineService.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "RunningProgram.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

struct OnlineStation {
    support::RunningProgram p;
    peers::FakeOnlineService service;
    peers::RefuellingExport exportPage;

    explicit OnlineStation(const QByteArray& extraData = {}) {
        EXPECT_TRUE(service.listen());
        service.setSeeds({'k', '2', 'w'});
        service.addAccount("1234");
        service.addAccount("0042");
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        auto b = support::OnlineLineBuilder::workedExample();
        b.kindByte = 0x10;
        exportPage.add(b.standardLine());
        p.t.tmp.write("vol.def", "1234\r\n");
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
