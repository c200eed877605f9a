// The main window's "Acquisizione Dati" button against the simulated controller over TCP.
#include "app/AppContext.h"
#include "app/TFormComPort.h"

#include "ControllerSim.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

TEST(Acquisition, TheButtonDownloadsIntoTheArchiveAndTheReport) {
    support::TestServices s;
    s.clock.setScale(0.05);
    peers::ControllerSim sim(s.clock);
    ASSERT_TRUE(sim.isValid());
    sim.setCustomerCode(42);
    peers::ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30;
    r.vehicle = 7, r.pump = 1, r.pulses = 1234, r.km = 123456;
    sim.addRecord(r);
    s.tmp.write("vireo.ser", sim.tcpConnectionString().toLatin1() + "\r\nbr19200\r\n");
    support::writeKnownVersionSettings(s.tmp);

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
