// Finding the desk reader in its fixed order and opening the one the kind names, over the simulated readers.
#include "cards/DeskReaderSearch.h"

#include "CardDeskFixture.h"
#include "Pty.h"

namespace {

using namespace cardtest;

// Runs the desk reader search and the opening of a recorded reader against simulated readers, with
// every window callback replaced by a lambda. The callbacks that matter write into one list, so
// comparing that list checks the order of the window calls as well as their text. The fixture
// starts with no reader port in the RF library and the kind at "0", and each case puts back or
// breaks the readers it needs. A search that gets as far as its question needs an answer queued
// first. The kind found is checked both in the window and in virdesk.ser.
class DeskReaderSearchTest : public CardDeskFixture {
protected:
    // window() runs here before modemUp, ports, report and panel are constructed, because search
    // is declared ahead of them. Its lambdas capture just this, so none of them may be called
    // until construction is over.
    DeskReaderSearchTest()
        : search({rf, rfLink, memory, serial}, kit, transfer, port, services.services, messages, window()) {}

    // The base SetUp must run first, since the lines after it wipe the ports and signals it leaves
    // in the RF library. Kind and file both start at "0", so an unsuccessful search can be seen to
    // change neither.
    void SetUp() override {
        CardDeskFixture::SetUp();
        rfLibrary->signals_.clear();
        rfLibrary->portsOpened.clear();
        rfLibrary->readerPorts.clear();  // found only when a case puts it back
        kind = "0";
        services.tmp.write("virdesk.ser", "0");
    }
    // sim() is reached without the fixture object, so a refusing reply left in it could carry over
    // into the next test.
    void TearDown() override { sim().clearReply(0x26); }

    // Calls without text leave a marker such as "<hide>" in the same list as the report lines,
    // which fixes their position among them. The panel has a list of its own; reader status and
    // port selection are ignored.
    cards::DeskReaderSearch::Window window() {
        cards::DeskReaderSearch::Window w;
        w.modemCallActive = [this] { return modemUp; };
        w.closeLink = [this] { report.append("<close link>"); };
        w.clearReport = [this] { report.append("<clear>"); };
        w.reportLine = [this](const QString& line) { report.append(line); };
        w.hideReport = [this] { report.append("<hide>"); };
        w.messagePanel = [this](const QString& text) { panel.append(text); };
        w.readerStatus = [](const QString&) {};
        w.portNames = [this] { return ports; };
        w.selectPort = [](const QString&) {};
        w.enableDeskButton = [this] { report.append("<enable>"); };
        w.readerKind = [this] { return kind; };
        w.setReaderKind = [this](const QString& k) { kind = k; };
        return w;
    }
    QStringList boxes() const {
        QStringList out;
        for (const auto& b : services.dialogs.shown()) out.append(b.caption.isEmpty() ? b.text : b.caption + ": " + b.text);
        return out;
    }

    cards::DeskReaderSearch search;
    bool modemUp = false;
    QStringList ports;
    QStringList report;
    QStringList panel;
};

TEST_F(DeskReaderSearchTest, TheFirstReaderInTheFixedOrderIsRecorded) {
    const QString ask = messages.text(133) + ": " + messages.text(132);
    // RF library reader and contactless reader both there: the RF one.
    rfLibrary->readerPorts = {3};
    services.dialogs.answer(platform::Dialogs::Ok);
    search.searchDeskReader();
    EXPECT_EQ(kind, "VirDeskRF");
    EXPECT_EQ(services.tmp.read("virdesk.ser"), "VirDeskRF");
    EXPECT_EQ(boxes(), QStringList({ask, messages.text(134)}));
    EXPECT_EQ(report, QStringList({"<clear>", "<hide>", "<enable>"}));

    // No RF library: the contactless reader.
    services.dialogs.clear();
    report.clear();
    // The library stays absent for the rest of this test, so the third search below also gets past
    // the RF reader.
    rfLibrary->libraryPresent = false;
    services.dialogs.answer(platform::Dialogs::Ok);
    search.searchDeskReader();
    EXPECT_EQ(kind, "VirDeskCL");
    EXPECT_EQ(services.tmp.read("virdesk.ser"), "VirDeskCL");
    EXPECT_EQ(boxes(), QStringList({ask, "VIRDESK RFID LIB not Found!", messages.text(134)}));

    // The contactless reader answering non-zero: line 135 and on to the memory-card reader, found by the kit's
    // own port search.
    services.dialogs.clear();
    report.clear();
    sim().setReply(0x26, 0x8F, {});
    kit.deviceLines = {"Status=error"};
    services.dialogs.answer(platform::Dialogs::Ok);
    search.searchDeskReader();
    EXPECT_EQ(kind, "CHIPDRIVE");
    EXPECT_EQ(services.tmp.read("virdesk.ser"), "CHIPDRIVE");
    EXPECT_EQ(report, QStringList({"<clear>", messages.text(135), messages.text(91), "<hide>", "<enable>"}));
    // The panel shows message 91 during the port search and is blanked at the end, hence first and
    // last rather than a full comparison.
    EXPECT_EQ(panel.first(), messages.text(91));
    EXPECT_EQ(panel.last(), "");
    EXPECT_TRUE(kit.commands.contains("Device,SearchComPort"));
    EXPECT_TRUE(services.tmp.read("VIREO.LOG").contains("ChipDrive rilevato."));
    EXPECT_EQ(boxes().last(), messages.text(173) + ": " + messages.text(189));
}

TEST_F(DeskReaderSearchTest, WithNoReaderEveryPortIsTriedTwiceAndTheKindStaysAsItWas) {
    rfLibrary->libraryPresent = false;
    sim().setReply(0x26, 0x8F, {});
    kit.usable = false;
    peers::Pty pty;
    // COM5 leads to a pseudo-terminal that opens but gives no reply, while COM9 leads to a path
    // that cannot be opened. The two ports therefore fail in different ways.
    services.ports.set("COM5", pty.deviceName());
    ports = {"COM5", "COM9"};
    services.ports.set("COM9", services.tmp.file("no-such-device"));
    // Shrinks the waits for a reply, which would otherwise be spent on COM5 in both rounds.
    services.clock.setScale(0.0001);
    services.dialogs.answer(platform::Dialogs::Ok);
    search.searchDeskReader();

    const QString tryCom5 = messages.text(171) + "COM5";
    const QString tryCom9 = messages.text(171) + "COM9";
    // COM5 opens, so its failure is message 192 followed by closing the link. COM9 never opens, so
    // it gives message 187 and there is no link to close.
    const QStringList round = {tryCom5, messages.text(192), "<close link>", tryCom9, messages.text(187)};
    EXPECT_EQ(report, QStringList({"<clear>", messages.text(135), messages.text(147), "<close link>"}) + round + round +
                          QStringList({"<enable>"}));
    EXPECT_EQ(kind, "0");
    EXPECT_EQ(services.tmp.read("virdesk.ser"), "0");
    EXPECT_EQ(boxes().last(), messages.text(179) + ": " + messages.text(193));

    // No ports at all: straight to the box.
    services.dialogs.clear();
    report.clear();
    // The absent library, the refusing contactless reader and the unusable kit are still in force,
    // so the port list is the one thing that differs from the first search.
    ports.clear();
    services.dialogs.answer(platform::Dialogs::Ok);
    search.searchDeskReader();
    EXPECT_EQ(boxes().last(), messages.text(179) + ": " + messages.text(193));
    EXPECT_EQ(kind, "0");
}

TEST_F(DeskReaderSearchTest, CancelOrAModemCallOnlyGiveTheButtonBack) {
    services.dialogs.answer(platform::Dialogs::Cancel);
    search.searchDeskReader();
    EXPECT_EQ(report, QStringList({"<enable>"}));
    EXPECT_EQ(kind, "0");
    EXPECT_TRUE(rfLibrary->portsOpened.isEmpty());

    services.dialogs.clear();
    report.clear();
    modemUp = true;
    search.searchDeskReader();
    // During a modem call the search ends with this box before its question. The report stays
    // empty, without even the "<enable>" that Cancel gives.
    EXPECT_EQ(boxes(), QStringList({messages.text(154)}));
    EXPECT_TRUE(report.isEmpty());
}

TEST_F(DeskReaderSearchTest, OpeningTellsAMissingReaderByKind) {
    struct Case {
        const char* kind;
        std::function<void()> setUp;
        QStringList shown;
    };
    // The rows build on each other: a library port or a kit state set by one row lasts into the
    // next, and just the 0x26 reply is cleared after each. New rows must set what they depend on.
    const Case cases[] = {
        {"VirDeskRF", [this] { rfLibrary->readerPorts = {3}; }, {}},
        {"VirDeskRF", [this] { rfLibrary->readerPorts.clear(); }, {messages.text(145)}},
        {"VirDeskCL", [] {}, {}},
        {"VirDeskCL", [] { sim().setReply(0x26, 0x8F, {}); }, {messages.text(145)}},
        {"CHIPDRIVE", [this] { kit.cardScript = {{"Status=wait"}}; }, {}},
        {"CHIPDRIVE", [this] { kit.usable = false; }, {messages.text(147)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.shown.join("").toStdString());
        services.dialogs.clear();
        kind = QString::fromLatin1(c.kind);
        kit.cardQueries = 0;
        c.setUp();
        // A missing reader of these three kinds is told in a box and the result is still ok. Only
        // the serial kind at the end returns a failure.
        EXPECT_TRUE(search.openDeskReader().ok());
        EXPECT_EQ(services.dialogs.texts(), c.shown);
        sim().clearReply(0x26);
    }
    // A memory-card reader that keeps waiting is asked ten times.
    EXPECT_EQ(kit.cardQueries, 0);  // the unusable kit is not asked
    kind = "CHIPDRIVE";
    // Counts from the 0 just checked. The "Status=wait" script of the fifth row is still loaded,
    // so making the kit usable again is enough to get ten unanswered queries.
    kit.usable = true;
    search.openDeskReader();
    EXPECT_EQ(kit.cardQueries, 10);

    // A kind that is a port name is opened as a serial reader on that port.
    kind = "COM7";
    services.ports.set("COM7", services.tmp.file("no-such-device"));
    EXPECT_FALSE(search.openDeskReader().ok());
}

}  // namespace
