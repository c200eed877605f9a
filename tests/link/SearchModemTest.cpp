// The modem search against simulated modems and absent ports.
#include "link/SearchModem.h"

#include "link/LinkSettings.h"

#include "ModemSim.h"
#include "Printing.h"
#include "SearchBench.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <functional>

using namespace comlink;
using linktest::SearchBench;
using peers::ModemSim;

namespace {

// The modem's answers are awaited by the search's own waits, at their real length.
struct Search : SearchBench {
    // The bench's default scale of 0.1 would cut the waits to a tenth, so 1.0 is passed. The base
    // is built first, which lets `search` take its protocol; the recording starts in the body,
    // once `search` exists.
    Search() : SearchBench(1.0) {
        record(search);
        // `report` keeps the full history through record(), while `shown` loses its text on each
        // clear, so the two together tell when the search cleared the window.
        QObject::connect(&search, &SearchModem::reportCleared, [this] { shown.clear(); });
        QObject::connect(&search, &SearchModem::reportLine, [this](const QString& l) { shown << l; });
    }
    ModemSim& modemOn(const QString& com) {
        modems.push_back(std::make_unique<ModemSim>(services.clock));
        services.ports.set(com, modems.back()->deviceName());
        return *modems.back();
    }
    SearchModem search{services.services, table, port, *protocol};
    std::vector<std::unique_ptr<ModemSim>> modems;
    QStringList shown;   // the report window's text: emptied whenever the search clears it
};

QStringList attemptLines(const QStringList& ports, const QString& outcome) {
    QStringList lines;
    for (const QString& p : ports) lines << "[171]" + p << outcome;
    return lines;
}

const QStringList kAfterCom3 = {"COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};

}  // namespace

TEST(SearchModem, FindsTheModemAndStoresItsPortAndSpeed) {
    Search s;
    ModemSim& modem = s.modemOn("COM2");
    modem.setIdentification(0, "VIREOMODEM 56K");
    modem.setIdentification(1, "CK 4711");
    modem.setIdentification(2, "FW 2.10");

    ASSERT_TRUE(s.search.run());

    EXPECT_EQ(s.report.mid(0, 6), QStringList({"....2400 bps", "[171]COM1", "[187]", "[171]COM2", "[172]COM2", "[182]"}));
    // The window shows what came since the modem answered: its line, the title and its three texts.
    ASSERT_GE(s.shown.size(), 5);
    EXPECT_EQ(s.shown.mid(0, 2), QStringList({"[172]COM2", "[182]"}));
    const QString texts = s.shown.mid(2).join('|');
    EXPECT_TRUE(texts.contains("VIREOMODEM 56K") && texts.contains("CK 4711") && texts.contains("FW 2.10")) << ::testing::PrintToString(texts);
    // The exact list also shows that the init string is stored but not sent during the search.
    // Both resets must be answered before a modem counts as found; COM4 in
    // NoModemTakenKeepsTheOldModemAndTouchesNoFile covers the other case.
    EXPECT_EQ(modem.commands(), QList<QByteArray>({"ATZ", "ATZ", "ATe0", "ATI0", "ATI1", "ATI2"}));

    // Port and init string are written with nothing between them: COM2, then &D2&C1X0Q0V1E0S0=0.
    // loadLinkFiles has to split them again, which the last block of this test checks.
    EXPECT_EQ(s.services.tmp.read("modem.ser"), QByteArray("COM2&D2&C1X0Q0V1E0S0=0"));
    EXPECT_EQ(s.services.tmp.read("modem.bps"), QByteArray("10"));
    EXPECT_EQ(s.settings().modemPort, "COM2");
    EXPECT_EQ(s.settings().modemInitString, "&D2&C1X0Q0V1E0S0=0");
    EXPECT_EQ(s.settings().modemBaud, 10);
    EXPECT_TRUE(modem.isPortOpen());
    EXPECT_EQ(modem.lineBaud(), 2400);
    EXPECT_EQ(s.selected, QStringList{"COM2"});
    EXPECT_EQ(s.status[4], "COM2");
    EXPECT_TRUE(s.log().contains("[172]COM2"));
    // [180] comes before the search, [183] asks whether to take the modem found, [185] closes. No
    // answer is queued, so the simulated dialogs' default has to let the search go on.
    EXPECT_EQ(s.services.dialogs.texts(), QStringList({"[180]", "[183]", "[185]"}));
    EXPECT_EQ(s.services.dialogs.shown()[0].caption, "[181]");
    EXPECT_EQ(s.services.dialogs.shown()[1].caption, "[184]");
    EXPECT_EQ(s.services.dialogs.shown()[2].caption, "[173]");

    const LinkSettings again = loadLinkFiles(s.services.tmp.folder(), s.services.log);
    EXPECT_EQ(again.modemPort, "COM2");
    EXPECT_EQ(again.modemInitString, "&D2&C1X0Q0V1E0S0=0");
    EXPECT_EQ(again.modemBaud, 10);
}

TEST(SearchModem, ModemAnsweringOnlyAt19200IsFoundInTheSecondPass) {
    Search s;
    ModemSim& modem = s.modemOn("COM3");
    // At 2400 baud the port opens but the modem stays mute, so COM3 reports [186] in the first
    // pass and not the [187] of an absent port.
    modem.setBaud(19200);

    ASSERT_TRUE(s.search.run());

    const QStringList firstPass = QStringList{"....2400 bps"} + attemptLines({"COM1", "COM2"}, "[187]") +
                                  attemptLines({"COM3"}, "[186]") + attemptLines(kAfterCom3, "[187]");
    const QStringList secondPass = QStringList{"....19200 bps"} + attemptLines({"COM1", "COM2"}, "[187]") +
                                   QStringList({"[171]COM3", "[172]COM3"});
    // The first pass has 19 lines (the speed, then two for each of nine ports), the second has 7
    // up to the modem: 1 + 4 + 2. What follows these 26 is not compared.
    EXPECT_EQ(s.report.mid(0, firstPass.size() + secondPass.size()), firstPass + secondPass);
    EXPECT_EQ(s.services.tmp.read("modem.bps"), QByteArray("17"));
    EXPECT_EQ(s.services.tmp.read("modem.ser"), QByteArray("COM3&D2&C1X0Q0V1E0S0=0"));
    EXPECT_EQ(modem.lineBaud(), 19200);
    EXPECT_EQ(loadLinkFiles(s.services.tmp.folder(), s.services.log).modemBaud, 17);
}

TEST(SearchModem, NoModemTakenKeepsTheOldModemAndTouchesNoFile) {
    Search s;
    s.services.tmp.write("modem.ser", "COM7&D2");
    s.services.tmp.write("modem.bps", "17");
    s.modemOn("COM2");
    s.modemOn("COM3").setAnswers(false);
    // COM4 answers its first reset only: no "OK" after the second one is no modem.
    ModemSim& once = s.modemOn("COM4");
    int resets = 0;
    // The parity of the count drives the answers: reset 1 switches them on, reset 2 off. With two
    // resets a pass, 3 and 4 repeat this at 19200 baud, so COM4 fails in both.
    once.setCommandHook([&](const QByteArray& line) {
        if (line == "ATZ") once.setAnswers(++resets % 2 == 1);
    });
    // Answers are used up in the order the boxes appear, so these three must match [180], [183],
    // [183]. The closing [186] has none queued.
    s.services.dialogs.answer(platform::Dialogs::Ok);       // search
    s.services.dialogs.answer(platform::Dialogs::Cancel);   // not the modem on COM2, 2400 baud
    s.services.dialogs.answer(platform::Dialogs::Cancel);   // nor at 19200 baud

    EXPECT_FALSE(s.search.run());

    EXPECT_EQ(s.services.dialogs.texts(), QStringList({"[180]", "[183]", "[183]", "[186]"}));
    EXPECT_EQ(s.services.dialogs.shown().last().caption, "[179]");
    EXPECT_EQ(s.report.count("[172]COM2"), 2);
    // The window keeps what came since the modem last answered: the declined modem, then the later ports.
    ASSERT_GE(s.shown.size(), 2 + 2 * 7);
    EXPECT_EQ(s.shown.first(), "[172]COM2");
    // Seven ports with two lines each make the last 14. The clear at COM2's second answer removed
    // the first pass, so these come from the 19200 baud pass.
    EXPECT_EQ(s.shown.mid(s.shown.size() - 14),
              attemptLines({"COM3", "COM4"}, "[186]") + attemptLines({"COM5", "COM6", "COM7", "COM8", "COM9"}, "[187]"));
    EXPECT_EQ(s.services.tmp.read("modem.ser"), QByteArray("COM7&D2"));
    EXPECT_EQ(s.services.tmp.read("modem.bps"), QByteArray("17"));
    EXPECT_EQ(s.settings().modemPort, "COM7");
    EXPECT_EQ(s.settings().modemInitString, "&D2");
    EXPECT_EQ(s.settings().modemBaud, 17);
    // The port goes back to the controller link's name, closed.
    EXPECT_FALSE(s.port.isOpen());
    EXPECT_EQ(s.port.deviceName(), s.settings().connectionString);
    EXPECT_TRUE(s.selected.isEmpty());
}

TEST(SearchModem, RefusedOrDeclinedSearchChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Search&)> arrange;
        QStringList boxes;
    };
    const Case cases[] = {
        {"modem call connected", [](Search& s) { s.protocol->setModemCallActive(true); }, {"[154]"}},
        {"user cancels", [](Search& s) { s.services.dialogs.answer(platform::Dialogs::Cancel); }, {"[180]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case keeps a queued answer or an active call from reaching the next
        // one. With the modem on COM1, the first port searched, even the start of a search would
        // leave bytes in received().
        Search s;
        ModemSim& modem = s.modemOn("COM1");
        int cleared = 0;
        QObject::connect(&s.search, &SearchModem::reportCleared, [&] { ++cleared; });
        c.arrange(s);
        EXPECT_FALSE(s.search.run());
        EXPECT_EQ(s.services.dialogs.texts(), c.boxes);
        EXPECT_EQ(cleared, 0);   // the report window keeps its text
        EXPECT_TRUE(s.report.isEmpty());
        EXPECT_TRUE(modem.received().isEmpty());
        EXPECT_EQ(s.settings().modemPort, "COM7");
        EXPECT_FALSE(s.services.tmp.exists("modem.ser"));
    }
}

TEST(SearchModem, ModemFileThatCannotBeWrittenIsReportedAndTheModemKept) {
    Search s;
    QDir(s.services.tmp.path()).mkdir("modem.ser");   // a rename over it must fail
    s.modemOn("COM1");
    ASSERT_TRUE(s.search.run());
    // The write failure adds one box, [137], between [183] and [185]. The run still counts as a
    // success, and the settings in memory take the new modem.
    ASSERT_EQ(s.services.dialogs.shown().size(), 4);
    EXPECT_TRUE(s.services.dialogs.shown()[2].text.startsWith("[137] modem.ser"))
        << ::testing::PrintToString(s.services.dialogs.shown()[2].text);
    EXPECT_EQ(s.services.dialogs.shown()[3].text, "[185]");
    // No speed is stored for a port that was not.
    EXPECT_FALSE(s.services.tmp.exists("modem.bps"));
    EXPECT_EQ(s.settings().modemPort, "COM1");
    EXPECT_EQ(s.settings().modemBaud, 10);
}

TEST(SearchModem, FirstModemLinkRunsTheSearchAndTheNextOpenUsesTheModem) {
    Search s;
    // A port of "0" means that no modem is configured, so openModemLink() starts the search
    // itself. It returns NotConfigured even when a modem was found, and the caller has to open the
    // link again.
    s.settings().modemPort = "0";
    ModemSim& modem = s.modemOn("COM4");

    EXPECT_EQ(s.protocol->openModemLink().fault(), platform::Fault::NotConfigured);
    EXPECT_EQ(s.services.dialogs.texts(), QStringList({"[142]", "[180]", "[183]", "[185]"}));
    EXPECT_EQ(s.services.tmp.read("modem.ser"), QByteArray("COM4&D2&C1X0Q0V1E0S0=0"));

    // Closing first makes sure that the open port seen below comes from openModemLink() with the
    // settings found, and is not left over from the search.
    s.protocol->closeLink();
    EXPECT_FALSE(modem.isPortOpen());
    ASSERT_TRUE(s.protocol->openModemLink().ok());
    EXPECT_TRUE(modem.isPortOpen());
    EXPECT_EQ(modem.lineBaud(), 2400);
}
