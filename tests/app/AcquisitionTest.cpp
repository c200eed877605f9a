// The main window's "Acquisizione Dati" button against the simulated controller over TCP.
#include "app/AppContext.h"
#include "app/HistoryPanel.h"
#include "app/TFormComPort.h"
#include "link/SetupLink.h"

#include "ControllerSim.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"

#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

// Customer code 42, one refuelling: "0000,0007,123456,01,0012.34,08,30,20241212,000".
void holdOneRecord(peers::ControllerSim& sim) {
    sim.setCustomerCode(42);
    peers::ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30;
    r.vehicle = 7, r.pump = 1, r.pulses = 1234, r.km = 123456;
    sim.addRecord(r);
}

}  // namespace

TEST(Acquisition, TheButtonDownloadsIntoTheArchiveAndTheReport) {
    support::TestServices s;
    s.clock.setScale(0.05);
    peers::ControllerSim sim(s.clock);
    ASSERT_TRUE(sim.isValid());
    holdOneRecord(sim);
    s.tmp.write("vireo.ser", sim.tcpConnectionString().toLatin1() + "\r\nbr19200\r\n");
    support::writeKnownVersionSettings(s.tmp, support::kReplyLimitSetting);

    app::AppContext ctx(s.services);
    ASSERT_TRUE(ctx.createWindows(app::AppContext::programWindows()));
    ctx.messages().set(261, "Acquisizione terminata.");
    ctx.messages().set(262, "rifornimenti acquisiti.");
    ASSERT_TRUE(ctx.tankStock().load().ok());
    auto* button = ctx.windows().formComPort->findChild<QToolButton*>("SpeedButtonAcquisizione");
    ASSERT_NE(button, nullptr);
    bool disabledWhileRunning = false;
    QObject::connect(&sim, &peers::ControllerSim::commandReceived, [&] { disabledWhileRunning |= !button->isEnabled(); });

    button->click();

    EXPECT_TRUE(sim.wasCleared());
    EXPECT_TRUE(disabledWhileRunning);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(s.tmp.read("VIREO.ULT"), "0000,0007,123456,01,0012.34,08,30,20241212,000\r\n");
    EXPECT_EQ(ctx.state().machineCode, "42");
    EXPECT_EQ(ctx.reportState().lines.lines().last().trimmed(), "Acquisizione terminata.1 rifornimenti acquisiti.");
    EXPECT_EQ(ctx.windows().formComPort->findChild<QLabel*>("PanelMessaggi")->text(), "");
    EXPECT_TRUE(ctx.windows().formComPort->statusPanelText(0).startsWith("Caratteri ricevuti: "));
}

// A controller holding more records than the receive buffer takes, passing them on a record at a time over TCP: the
// records after the full buffer's drop are no whole download, so none is stored, the controller keeps them all, and
// the user is told.
TEST(Acquisition, ARecordStreamPastTheReceiveBufferLeavesEveryRecordInTheController) {
    support::RunningProgram p;
    p.t.clock.setScale(0.05);
    peers::ControllerSim sim(p.t.clock);
    ASSERT_TRUE(sim.isValid());
    sim.setCustomerCode(42);
    sim.setTcpLineByLine(true);
    for (int i = 1; i <= 2200; ++i) {
        peers::ControllerSim::Record r;
        r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30;
        r.vehicle = i, r.pump = 1, r.pulses = 100, r.km = 123456;
        sim.addRecord(r);
    }
    p.t.tmp.write("vireo.ser", sim.tcpConnectionString().toLatin1() + "\r\nbr19200\r\n");
    // The stream comes in many reads: the silence that ends a reply (a second at this clock) must not fall between two.
    p.start(QByteArray(support::kReplyLimitSetting) + "LanCharTimeoutMilli=20000\r\n");

    p.click("SpeedButtonAcquisizione");

    EXPECT_EQ(sim.commands(), (QList<QByteArray>{"/C", "/C", "/I", "/I", "/Y"}));
    EXPECT_FALSE(sim.wasCleared());
    EXPECT_FALSE(p.t.tmp.exists("VIREO.SAV"));
    EXPECT_FALSE(p.t.tmp.exists("VIREO.ULT"));
    const QStringList boxes = p.t.dialogs.texts();
    EXPECT_TRUE(boxes.contains("Buffer di ricezione pieno.")) << boxes.join("|").toStdString();
    EXPECT_EQ(boxes.filter("conserva tutti i rifornimenti").size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(p.find("SpeedButtonAcquisizione")->isEnabled());
}

TEST(Acquisition, ALineCutByACrashStaysApartFromTheDownloadedRecords) {
    support::RunningProgram p;
    p.t.clock.setScale(0.05);
    peers::ControllerSim sim(p.t.clock);
    ASSERT_TRUE(sim.isValid());
    holdOneRecord(sim);
    p.t.tmp.write("vireo.ser", sim.tcpConnectionString().toLatin1() + "\r\nbr19200\r\n");
    const QByteArray whole = "0099,0001,000100,01,0010.00,08,30,20241130,000\r\n";
    const QByteArray cut = "0099,0001,000100,01,00";  // the power failed while this line was written
    for (const char* name : {"VIREO.SAV", "VIREO.DAT"}) p.t.tmp.write(name, whole + cut);
    p.start(support::kReplyLimitSetting);

    p.click("SpeedButtonAcquisizione");

    ASSERT_TRUE(sim.wasCleared());
    const QByteArray downloaded = "0000,0007,123456,01,0012.34,08,30,20241212,000\r\n";
    for (const char* name : {"VIREO.SAV", "VIREO.DAT"}) EXPECT_EQ(p.t.tmp.read(name), whole + cut + "\r\n" + downloaded) << name;

    // The report shows the cut line alone in its damaged-line box and both records in its totals.
    p.click("SpeedButtonStorico");
    p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 11, 1));
    p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 12, 31));
    const auto before = p.t.dialogs.shown().size();
    p.t.dialogs.answer(platform::Dialogs::Cancel);  // the damaged line is kept
    p.click("BitBtnCronol");
    const auto& shown = p.t.dialogs.shown();
    ASSERT_EQ(shown.size(), before + 1);
    EXPECT_TRUE(shown.last().text.contains(QString::fromLatin1(cut) + QLatin1Char('\n'))) << shown.last().text.toStdString();
    EXPECT_NEAR(p.main().historyPanel().lastOutcome().lastReportTotals[0], 22.34, 0.001);
}

// Section [Ports] of the settings file, as the README tells a user with a USB serial adapter to set it.
TEST(Acquisition, SerialPortMapOfTheSettingsFileReachesTheController) {
    support::RunningProgram p;
    p.t.clock.setScale(0.05);
    peers::ControllerSim sim(p.t.clock);
    ASSERT_TRUE(sim.isValid());
    holdOneRecord(sim);
    p.t.tmp.write("vireo.ser", "COM3\r\nbr19200\r\n");
    p.start("[Ports]\r\nCOM1=" + p.t.tmp.file("absent1").toUtf8() + "\r\nCOM2=" + p.t.tmp.file("absent2").toUtf8() +
            "\r\nCOM3=" + sim.deviceName().toUtf8() + "\r\n");

    p.click("SpeedButtonAcquisizione");
    EXPECT_TRUE(sim.wasCleared());
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), "0000,0007,123456,01,0012.34,08,30,20241212,000\r\n");

    // The link set-up wizard's port search finds the controller behind the mapped name.
    p.t.tmp.write("vireo.ser", "COM5\r\nbr19200\r\n");
    ASSERT_TRUE(p.ctx.setupLink().run());
    EXPECT_TRUE(p.t.tmp.read("vireo.ser").startsWith("COM3\r"));
    EXPECT_EQ(p.ctx.protocol().settings().connectionString, "COM3");
}
