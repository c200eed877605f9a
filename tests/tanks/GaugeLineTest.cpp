// The level gauge's exchange on a real serial port against the gauge simulator, and the readers of its replies.
#include "tanks/GaugeProtocol.h"
#include "tanks/GaugeSettings.h"

#include "GaugeSim.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace tanks;

namespace {

// Drives the exchange through a fixture first, then calls the reply readers directly on bytes. In
// the exchange tests a request goes from `send` through the port, opened as COM4, to the
// simulator, and the answer comes back as `send`'s result while Tx and Rx lines gather in the log.
// The hooks count into `stops` and `lost`. Members are declared in the order they depend on each
// other: `t` comes first because the simulator, the port and the line are all built from it. The
// reader tests open no port and take their bytes from a simulator's reply or a literal.
struct Line {
    support::TestServices t;
    peers::GaugeSim sim{t.clock};
    platform::SerialPort port{t.ports};
    int stops = 0;
    int lost = 0;
    gauge::GaugeLine line{port, t.clock, t.tmp.folder(), t.log,
                          gauge::GaugeLine::Hooks{[this] { ++stops; }, [this] { ++lost; }}};

    // The clock at full speed: the exchange's one limit, 2 s of silence, is also all it waits for an answer's
    // first byte, so run faster a loaded machine would make it give up on an answer. An answer ends the wait at
    // its ">" and costs nothing.
    Line() {
        t.clock.setScale(1.0);
        t.ports.set("COM4", sim.deviceName());
        port.setDeviceName("COM4");
        port.setBaudRate(9600);
        // EXPECT, not ASSERT: the ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(port.open().ok());
    }
    // Skipping empty parts drops the piece after the last CR LF, so the list's size is the number
    // of entries.
    QStringList log() const { return QString::fromLatin1(t.tmp.read("ZuLevel.LOG")).split("\r\n", Qt::SkipEmptyParts); }
};

}  // namespace

TEST(GaugeLine, FramesRepliesAndTheLog) {
    Line l;
    EXPECT_EQ(l.line.send("0", "V"), "<SND1V:ZL2.2.15>");
    const QByteArray status = l.line.send("1", "");
    EXPECT_EQ(status.size(), 55);
    EXPECT_EQ(l.sim.frames(), (QList<QByteArray>{"<ZUS0V>", "<ZUS1>"}));
    EXPECT_EQ(l.stops, 2);
    const QStringList log = l.log();
    ASSERT_EQ(log.size(), 4);
    const QRegularExpression line(QStringLiteral(R"(^  \d\d/\d\d/\d{4} \d\d:\d\d:\d\d (Tx|Rx):(.*)$)"));
    const QStringList kinds{"Tx", "Rx", "Tx", "Rx"};
    const QStringList texts{"<ZUS0V>", "<SND1V:ZL2.2.15>", "<ZUS1>", QString::fromLatin1(status)};
    for (int i = 0; i < 4; ++i) {
        const auto m = line.match(log[i]);
        ASSERT_TRUE(m.hasMatch()) << log[i].toStdString();
        EXPECT_EQ(m.captured(1), kinds[i]);
        EXPECT_EQ(m.captured(2), texts[i]);
    }
    // With 13 as the day, the date can only be read day first, which the pattern above does not
    // settle.
    EXPECT_EQ(log[0], "  13/12/2024 10:15:30 Tx:<ZUS0V>");
}

TEST(GaugeLine, AReplyWithoutItsEndComesAfterTheSilenceAndWhatFollowsTheEndIsDrained) {
    Line l;
    l.sim.setCutReplies(true);
    EXPECT_EQ(l.line.send("1", "V"), "<SND1V:ZL2.2.15");
    // The 22 characters skipped are two spaces, 10 of date, a space, 8 of time and a space.
    EXPECT_EQ(l.log().last().mid(22), "Rx:<SND1V:ZL2.2.15");

    l.sim.setCutReplies(false);
    l.sim.setTrailingBytes("<SND1V:XX>");
    EXPECT_EQ(l.line.send("1", "V"), "<SND1V:ZL2.2.15>");
    l.sim.setTrailingBytes({});
    // Whatever of the trailing bytes came meanwhile is dropped before the next request goes.
    EXPECT_EQ(l.line.send("1", "W:1018,020"), "<SND1W:1018,020>");
    // Shows that the written value reached the gauge, with 020 taken as decimal 20.
    EXPECT_EQ(l.sim.parameter(1018), 20);
}

TEST(GaugeLine, APortThatFailsGivesTheGaugeLostStateAndNoReply) {
    Line l;
    l.port.close();
    EXPECT_EQ(l.line.send("1", "R"), "");
    EXPECT_EQ(l.lost, 1);
    // The log is compared with its own first entry, which holds only if there is exactly one: the
    // request is logged, and no Rx line follows.
    EXPECT_EQ(l.log(), QStringList{l.log().value(0)});
    EXPECT_TRUE(l.log().value(0).endsWith("Tx:<ZUS1R>"));
    EXPECT_TRUE(l.sim.frames().isEmpty());
}

TEST(GaugeLine, ASecondExchangeIsRefusedWhileOneWaits) {
    Line l;
    // A start value that differs from the empty reply of a refusal, so the check below also proves
    // that the inner call ran.
    QByteArray inner = "not tried";
    // Runs when the simulator has the outer request, while the outer `send` still waits for its
    // answer.
    QObject::connect(&l.sim, &peers::GaugeSim::frameReceived, &l.sim, [&] {
        if (inner == "not tried") inner = l.line.send("1", "R");
    });
    EXPECT_EQ(l.line.send("1", "V"), "<SND1V:ZL2.2.15>");
    EXPECT_EQ(inner, "");
    EXPECT_EQ(l.sim.frames(), QList<QByteArray>{"<ZUS1V>"});
}

TEST(GaugeReplies, ParameterBlockIsTakenWholeOrNotAtAll) {
    support::FixedClock clock;
    peers::GaugeSim sim(clock);
    struct Case {
        const char* name;
        QList<std::pair<int, int>> values;  // address, value set on the gauge
        int corrupt;                        // position (from 1) turned into a letter, 0 for none
        bool read;
        std::optional<int> maxLevel, lastLevel;
        QString density;
    };
    const Case cases[] = {
        {"state 1: no last level", {{1000, 1}, {1005, 7}, {1006, 208}}, 0, true, 2000, std::nullopt, "0.8350"},
        {"state 0: neither", {{1000, 0}}, 0, true, std::nullopt, std::nullopt, "0.8350"},
        {"state 2: all", {{1000, 2}, {1007, 1}, {1008, 4}}, 0, true, 2000, 260, "0.8350"},
        {"density 83/5", {{1021, 83}, {1022, 5}}, 0, true, 2000, std::nullopt, "0.8305"},
        {"density 100/25", {{1021, 100}, {1022, 25}}, 0, true, 2000, std::nullopt, "1.002"},
        {"marker 64", {{1023, 64}}, 0, false, {}, {}, {}},
        {"a value not digits", {}, 9 * 13 + 7 + 7, false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh simulator for each case, so values set by one do not carry into the next.
        peers::GaugeSim g(clock);
        for (const auto& [a, v] : c.values) g.setParameter(a, v);
        QByteArray reply = g.parameterReply();
        ASSERT_EQ(reply.size(), 223);
        // Positions count from 1: 9 * 13 + 7 + 7 = 131 changes index 130.
        if (c.corrupt) reply[c.corrupt - 1] = 'x';
        const auto p = gauge::readParameters(reply);
        ASSERT_EQ(p.has_value(), c.read);
        if (!p) continue;
        // Levels span two addresses, the first weighing 256: 7 and 208 give 7 * 256 + 208 = 2000,
        // and 1 and 4 give 260.
        EXPECT_EQ(p->maxLevel, c.maxLevel);
        EXPECT_EQ(p->lastLevel, c.lastLevel);
        // The second density value counts ten-thousandths: 83 and 5 give 0.83 + 0.0005 = 0.8305.
        // For 100 and 25 the sum 1.0025 is expected as 1.002.
        EXPECT_EQ(p->density, c.density);
        EXPECT_EQ(p->relay1, 50);
        EXPECT_EQ(p->relay2, 200);
    }
    EXPECT_EQ(gauge::parameter(1024, sim.parameterReply()), -1);
    EXPECT_EQ(gauge::parameter(1018, sim.parameterReply()), 10);
}

TEST(GaugeReplies, LiveStatusAndTableDump) {
    support::FixedClock clock;
    peers::GaugeSim g(clock);
    g.setLevel(-1);
    g.setWater(-1);
    auto s = gauge::readStatus(g.statusReply());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->level, "-----");
    EXPECT_EQ(s->volume, "-----");
    EXPECT_EQ(s->water, "----");
    EXPECT_EQ(s->serial, "12345");
    EXPECT_EQ(s->temperature, "+21.5");
    QByteArray bad = g.statusReply();
    bad[12] = 'x';  // the sensor state
    EXPECT_FALSE(gauge::readStatus(bad));
    EXPECT_FALSE(gauge::readStatus(g.statusReply().left(54)));

    // Row 13 is kept despite the extra letters after its litres, and row 14, with only four
    // digits, is left out. A letter within the five digits, as in the last check, refuses the
    // whole dump.
    const auto rows = gauge::readDump("<SND1DUMP::012,00350:013,00400xx:014,0045>");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2);
    EXPECT_EQ(rows->at(0).row, 12);
    EXPECT_EQ(rows->at(0).litres, "00350");
    EXPECT_EQ(rows->at(1).row, 13);
    EXPECT_FALSE(gauge::readDump("<SND1DUMP::012,003x0>"));
}

TEST(GaugeReplies, LitresAtALevelBetweenTwoCentimetres) {
    GaugeTable table;
    table.set(1, 50);
    table.set(2, 100);
    table.set(3, 160);
    // Levels are in millimetres, rows in centimetres: 25 lies halfway between 100 and 160 litres,
    // so 100 + 5 * 60 / 10 = 130. Below the first row the count starts from 0 litres, so 5 gives
    // 25.
    EXPECT_EQ(gauge::interpolateLitres(25, table), 130);
    EXPECT_EQ(gauge::interpolateLitres(5, table), 25);
    EXPECT_EQ(gauge::interpolateLitres(30, table), 160);
}

TEST(GaugeReplies, DensitySearchSkipsLevelsBeyondTheTable) {
    GaugeTable table;
    for (int cm = 1; cm <= 499; ++cm) table.set(cm, cm * 50);
    // Levels scale with density and each millimetre holds 5 litres. At 850 against 1000, 500 and
    // 1500 mm become 425 and 1275 mm, and the 850 mm between them hold the 4250 litres asked for.
    EXPECT_EQ(gauge::searchDensity({500, 1500, 1000, 4250}, table).density, 850);
    // From 4000 mm at 0.835, candidates above about 1.04 would read past 4989 mm: skipped, not read.
    const auto found = gauge::searchDensity({3000, 4000, 835, 100000}, table);
    EXPECT_LE(4000.0 / 0.835 * found.density * 0.001, 4989.0 + 1);
    EXPECT_EQ(gauge::searchDensity({500, 1500, 0, 4250}, table).density, 0);
    // Values are in ten-thousandths, with point or comma. A number such as 2.5 can still give 0,
    // while text that is no number gives no value.
    EXPECT_EQ(gauge::densityValue("0.835"), 8350);
    EXPECT_EQ(gauge::densityValue("1,09"), 10900);
    EXPECT_EQ(gauge::densityValue("2.5"), 0);
    EXPECT_EQ(gauge::densityValue("0.8x"), std::nullopt);
}
