// The card desk's opening, the failed-read reports, the data-card encoding and download dispatch, and the read,
// write, series and UID buttons, over the simulated readers.
#include "cards/CardDeskFlow.h"

#include "CardDeskFixture.h"

#include <QtCore/QDir>

namespace {

using namespace cardtest;
using cards::CardDeskFlow;
using cards::DataCardRoute;

// Joins a CardDeskFlow to the base fixture's readers and turns its callbacks into text. Button,
// editor and download callbacks append to ui in the order they fire, so a test can compare a whole
// run with one list; message boxes are kept apart in services.dialogs.
class CardDeskFlowTest : public CardDeskFixture {
protected:
    // The members are initialised in declaration order, so searchWindow() and window() run before
    // ui, panelText and the limit texts exist. They may capture this for later calls but must not
    // touch those members themselves.
    CardDeskFlowTest()
        : uids(services.tmp.folder(), services.dialogs),
          search({rf, rfLink, memory, serial}, kit, transfer, port, services.services, messages, searchWindow()),
          flow(desk, transfer, search, {rf, rfLink, memory, serial}, kit, uids, window(),
               {services.services, messages, [this] { return edition; }, [] { return QStringLiteral("ADMIN"); },
                [this] { return kind; }, [this](const QString& k) { kind = k; }}) {
        flow.downloads.controllerFormat = [this] { ui.append("download controller"); };
        flow.downloads.series900 = [this] { ui.append("download 900"); };
        flow.downloads.nothingToDownload = [this] { ui.append("empty card"); };
    }
    // The base SetUp has to run first, because it sets the template customer code to 12/34 and
    // this one then clears it. The stored reader kind in virdesk.ser makes an opening a later run;
    // a test of the first run deletes that file.
    void SetUp() override {
        CardDeskFixture::SetUp();
        services.tmp.write("virdesk.ser", "VirDeskRF");
        desk.templateCustomerHi = desk.templateCustomerLo = 0;
    }

    cards::DeskReaderSearch::Window searchWindow() {
        cards::DeskReaderSearch::Window w;
        w.readerKind = [this] { return kind; };
        w.setReaderKind = [this](const QString& k) { kind = k; };
        // Recorded under a name of its own, so that a finished search can be told from the flow's
        // own "desk button on".
        w.enableDeskButton = [this] { ui.append("search done"); };
        return w;
    }
    CardDeskFlow::Window window() {
        CardDeskFlow::Window w;
        w.messagePanel = [this](const QString& t) { panelText = t; };
        w.enableDeskButton = [this](bool on) { ui.append(on ? "desk button on" : "desk button off"); };
        w.enableReadButton = [this](bool on) { ui.append(on ? "read button on" : "read button off"); };
        w.enableWriteButton = [this](bool on) { ui.append(on ? "write button on" : "write button off"); };
        w.showWriteEnabled = [this](bool on) { ui.append(on ? "writing enabled" : "writing disabled"); };
        w.showEditor = [this](bool on) { ui.append(on ? "editor shown" : "editor hidden"); };
        w.fillCardEditor = [] { return true; };
        // Pads the holder number to four digits, so holder 17 gives "0017", the form in which the
        // limit log is checked.
        w.vehicleNumberText = [this] { return QStringLiteral("%1").arg(desk.editImage.holderNumber(), 4, 10, QChar('0')); };
        w.limitWriteText = [this] { return limitWrite; };
        w.limitReadText = [this] { return limitRead; };
        w.showSeriesNumbers = [this](int card, int holder) { ui.append(QStringLiteral("series %1 %2").arg(card).arg(holder)); };
        w.uidText = [this] { return uidShown; };
        return w;
    }
    // Puts image bytes 0 to 767 on the RF reader's card.
    void onRfCard(const cards::CardImage& image) {
        // Each sector carries 48 image bytes in its first three blocks, and the fourth block is
        // left as it is. Byte 55 lies in sector 1, block 4, offset 7, which is card byte 71; byte
        // 767 ends in block 62.
        for (int i = 0; i < 768; ++i)
            rfLibrary->card->blocks[(4 * (i / 48) + (i % 48) / 16) * 16 + i % 16] = char(image[i]);
    }
    // Builds a card of customer hi/lo with the fixed holder number 42. In these tests kind 1 is a
    // vehicle card, 5 a driver card, 8 a data card and 9 a programming card; state goes into byte
    // 44, which decides whether a data card has something to download.
    cards::CardImage card(int hi, int lo, int number, int cardKind, int state = 0) {
        cards::CardImage image;
        setHeader(image, hi, lo, number, cardKind, 42);
        image[44] = std::uint8_t(state);
        return image;
    }
    // Includes the prompts of input boxes, so a test that types an answer and wants to check the
    // messages alone needs messageTexts().
    QStringList boxTexts() const { return services.dialogs.texts(); }
    // The message boxes only, without the input boxes.
    QStringList messageTexts() const {
        QStringList out;
        for (const auto& b : services.dialogs.shown())
            if (b.kind == support::ScriptedDialogs::Shown::Message) out.append(b.text);
        return out;
    }

    // uids and search must stay declared before flow, since the constructor passes both to it and
    // members are built in this order.
    cards::UidList uids;
    cards::DeskReaderSearch search;
    CardDeskFlow flow;
    QStringList ui;
    QString panelText;
    // The two limit texts start equal, which the flow takes as an unchanged limit; a test changes
    // limitWrite alone to make a difference.
    QString limitWrite = "0100.00";
    QString limitRead = "0100.00";
    QString uidShown;
};

TEST(CardDeskRules, AccessCodeDataCardRoutesAndSeries) {
    // The first argument is the stored text, which counts up to its first line end; the second is
    // the typed code, taken whole. That is why a typed code with its own line end fails even
    // against an identical stored text. Letter case matters.
    EXPECT_TRUE(cards::accessCodeMatches("segreto", "segreto"));
    EXPECT_TRUE(cards::accessCodeMatches("segreto\r\n", "segreto"));  // saved as any editor saves it
    EXPECT_TRUE(cards::accessCodeMatches("segreto\nnext", "segreto"));
    EXPECT_FALSE(cards::accessCodeMatches("segreto\r\n", "segreto\r\n"));
    EXPECT_FALSE(cards::accessCodeMatches("segreto", "Segreto"));

    struct Route { int hi, lo; DataCardRoute route; };
    // Both halves of the code decide the route: 95/12 is a series 900 card while 95/99 is not
    // valid, and 90/98 is still accepted. A high half above that range, as in 120/0, goes back to
    // the controller format.
    for (const Route& r : {Route{45, 12, DataCardRoute::ControllerFormat}, Route{85, 12, DataCardRoute::ControllerFormat},
                           Route{120, 0, DataCardRoute::ControllerFormat}, Route{95, 12, DataCardRoute::Series900},
                           Route{90, 98, DataCardRoute::Series900}, Route{95, 99, DataCardRoute::NotValid}})
        EXPECT_EQ(cards::dataCardRoute(r.hi, r.lo), r.route) << r.hi << "/" << r.lo;
    // States 2, 3, 6, 9, 10 and 11 have data. The loop runs on to 12 to pin the upper end of the
    // last range.
    for (int s = 0; s <= 12; ++s) EXPECT_EQ(cards::hasDataToDownload(s), s == 2 || s == 3 || s == 6 || (s >= 9 && s <= 11)) << s;
}

TEST_F(CardDeskFlowTest, TheAccessCodeGuardsTheOpening) {
    services.tmp.write("virdesk.sec", "segreto\r\n");
    services.dialogs.type("sbagliato");
    flow.speedButtonVirdeskClick();
    // An empty list means that the opening never began: not even "desk button off" was recorded.
    // The one box shown is the code prompt itself, so a wrong code ends without a further message.
    EXPECT_TRUE(ui.isEmpty());
    ASSERT_EQ(services.dialogs.shown().size(), 1);
    EXPECT_EQ(services.dialogs.shown()[0].caption, "Richiesta di abilitazione all'VirDesktop");

    services.dialogs.type("segreto");
    flow.speedButtonVirdeskClick();
    EXPECT_TRUE(ui.contains("editor shown"));
}

TEST_F(CardDeskFlowTest, TheFirstRunByEdition) {
    struct Case {
        const char* edition;
        bool asked;
        bool searched;
    };
    // Vireo asks its first question and then searches, FLUVEXA searches without asking, and TARN
    // TQ55 does neither and settles on VirDeskRF.
    for (const Case& c : {Case{"Vireo", true, true}, Case{"TARN TQ55", false, false}, Case{"FLUVEXA", false, true}}) {
        SCOPED_TRACE(c.edition);
        // Has to be repeated in each round, because SetUp writes this file and so does the TARN
        // TQ55 round; with it present the next round would not be a first run.
        QFile::remove(services.tmp.file("virdesk.ser"));
        services.dialogs.clear();
        ui.clear();
        edition = QString::fromLatin1(c.edition);
        // A value that is no reader kind, so the later check for VirDeskRF proves that the opening
        // set it.
        kind = "0";
        // Answers are scripted in the order the boxes appear: the first-run question comes before
        // the search's question, and each is queued just for the editions that show it.
        if (c.asked) services.dialogs.answer(platform::Dialogs::Ok);
        if (c.searched) services.dialogs.answer(platform::Dialogs::Cancel);  // the search's own question
        flow.openCardDesk(false);
        const QStringList texts = boxTexts();
        EXPECT_EQ(!texts.isEmpty() && texts[0].startsWith(messages.text(42) + "Vir"), c.asked);
        EXPECT_EQ(texts.contains(messages.text(132)), c.searched);
        EXPECT_EQ(ui.contains("search done"), c.searched);
        EXPECT_TRUE(QString::fromLatin1(services.tmp.read("VIREO.LOG")).contains(messages.text(46) + edition + " Desktop"));
        if (!c.searched) {
            EXPECT_EQ(services.tmp.read("virdesk.ser"), "VirDeskRF");
            EXPECT_EQ(kind, "VirDeskRF");
        }
        // No programming card on the reader: writing stays disabled, said in every edition but TARN TQ55.
        EXPECT_EQ(texts.contains(messages.text(51)), edition != "TARN TQ55");
    }
    // Cancel on the first question ends the opening with the button back.
    QFile::remove(services.tmp.file("virdesk.ser"));
    ui.clear();
    edition = "Vireo";
    services.dialogs.answer(platform::Dialogs::Cancel);
    flow.openCardDesk(false);
    // Comparing the whole list also shows that the cancelled opening neither searched, nor touched
    // the writing state, nor showed the editor.
    EXPECT_EQ(ui, QStringList({"desk button off", "desk button on"}));
}

TEST_F(CardDeskFlowTest, ATemplateWithIdentityAndCheckEnablesWriting) {
    // The first two bytes of virdesk.def are the high and low halves of the template's customer
    // code, here 45 and 12, matching the card put on the reader below.
    QByteArray stored(989, '\0');
    stored[0] = char(45);
    stored[1] = char(12);
    services.tmp.write("virdesk.def", stored);
    onRfCard(card(45, 12, 3, 1));
    idAndCheck = true;
    flow.openCardDesk(false);
    // Writing is switched off before it is switched on, so an opening does not inherit the
    // permission of an earlier one.
    EXPECT_EQ(ui, QStringList({"desk button off", "writing disabled", "writing enabled", "desk button on", "editor shown"}));
    EXPECT_TRUE(desk.writeEnabled);
    EXPECT_EQ(desk.templateCustomerHi, 45);
    EXPECT_EQ(desk.templateCustomerLo, 12);

    ui.clear();
    // writeEnabled is still true from the first opening. With the same template and card but the
    // tick gone, the second opening must take it away.
    idAndCheck = false;
    flow.openCardDesk(false);
    EXPECT_FALSE(desk.writeEnabled);
}

TEST_F(CardDeskFlowTest, ADataCardGoesToItsDownloadByCustomerCode) {
    struct Case {
        int hi, lo;
        bool templateLoaded;
        QString outcome;  // the download called, or the message shown
    };
    // A 99/99 card has no route of its own: it borrows the template's code and so needs a
    // template. With 45/12 loaded it goes to the controller download; without one the operator is
    // asked for the programming card.
    const Case cases[] = {
        {99, 99, true, "download controller"},  {45, 12, false, "download controller"},
        {85, 12, false, "download controller"}, {120, 0, false, "download controller"},
        {95, 12, false, "download 900"},        {95, 99, false, "Non e' un TAG di scarico dati valido"},
        {99, 99, false, "Occorre appoggiare il TAG programma"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hi << "/" << c.lo << (c.templateLoaded ? " template" : ""));
        QFile::remove(services.tmp.file("virdesk.def"));
        // Hex 2D0C is 45 and 12, followed by 987 zero bytes, which gives the same 989-byte
        // template as in the test above.
        if (c.templateLoaded) services.tmp.write("virdesk.def", QByteArray::fromHex("2D0C") + QByteArray(987, '\0'));
        // An earlier round may have left a loaded template in the desk, and removing the file does
        // not clear that, so both halves are reset here.
        desk.templateCustomerHi = desk.templateCustomerLo = 0;
        ui.clear();
        services.dialogs.clear();
        onRfCard(card(c.hi, c.lo, 7, 8, 2));
        flow.openCardDesk(true);
        // Takes the download that was called or, if there was none, the text of the first box, so
        // one expected string covers both kinds of ending.
        const QString outcome = ui.filter("download").isEmpty() ? boxTexts().value(0) : ui.filter("download").first();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_FALSE(ui.contains("empty card"));
        if (c.templateLoaded) {
            // The image read from the card now carries the template's code in place of 99/99: 45 *
            // 100 + 12 = 4512.
            EXPECT_EQ(desk.readImage.customerCode(), 4512);
        }
    }
    // A data card without data stops before the editor shows, handed to the downloads as such (an earlier download
    // may have cleared it unseen).
    for (int state : {0, 1, 4, 5, 7, 8}) {
        // These are the states from 0 to 8 for which hasDataToDownload is false. The customer code
        // 45/12 is one that has a download, so the state alone stops the flow.
        SCOPED_TRACE(state);
        ui.clear();
        services.dialogs.clear();
        onRfCard(card(45, 12, 7, 8, state));
        flow.openCardDesk(true);
        EXPECT_EQ(boxTexts(), QStringList({messages.text(55)}));
        EXPECT_FALSE(ui.contains("editor shown"));
        EXPECT_TRUE(ui.filter("download").isEmpty());
        EXPECT_EQ(ui.count("empty card"), 1);
    }
}

TEST_F(CardDeskFlowTest, EncodingRefusesAProgrammingCardAsTheCardToEncode) {
    // The programming card opened for a download becomes the template; the card presented next is a programming
    // card too: nothing is written.
    idAndCheck = true;
    // The card stays on the reader through both prompts, so the flow finds the same programming
    // card when it looks for the one to encode and ends with message 555.
    onRfCard(card(45, 12, 1, 9));
    services.dialogs.answer(platform::Dialogs::Ok);  // 551
    services.dialogs.answer(platform::Dialogs::Ok);  // 552
    flow.openCardDesk(true);
    EXPECT_EQ(boxTexts(), QStringList({messages.text(551), messages.text(552), messages.text(555)}));
    EXPECT_TRUE(rfLibrary->blocksWritten.isEmpty());

    // A vehicle card presented instead becomes a data card with the programming card's content.
    services.dialogs.clear();
    const cards::CardImage programming = card(45, 12, 1, 9);
    onRfCard(programming);
    services.dialogs.answer(platform::Dialogs::Ok);
    services.dialogs.answer(platform::Dialogs::Ok);
    // Box hooks are used up one per box. This empty one is spent on message 551, so that the swap
    // below happens at 552, after the programming card has been read as the template.
    services.dialogs.onNextBox([] {});
    services.dialogs.onNextBox([this] { onRfCard(card(45, 12, 5, 1)); });  // the card is swapped at 552
    flow.openCardDesk(true);
    EXPECT_EQ(boxTexts().last(), messages.text(553));
    // Byte 36 is the kind, now 8 for a data card. Byte 35 is the low part of the card number: 1
    // comes from the programming card, where the vehicle card had 5, so the content was replaced
    // and not just the kind.
    EXPECT_EQ(rfCardByte(36), QByteArray(1, char(8)));
    EXPECT_EQ(rfCardByte(35), QByteArray(1, char(1)));
}

TEST_F(CardDeskFlowTest, AFailedReadIsReportedByReaderKindAndGivesTheRightButtonBack) {
    struct Case {
        const char* kind;
        std::function<void()> setUp;
        bool fromReadButton;
        int message;
        bool searched;
        const char* button;
    };
    // A missing or unreadable card is just reported, while a missing or failing reader also starts
    // the search. The button given back depends on the reader too: VirDeskRF and VirDeskCL return
    // the desk button even after a press of the read button, whereas CHIPDRIVE and COM4 return the
    // read button.
    const Case cases[] = {
        {"VirDeskRF", [this] { rfLibrary->card.reset(); }, false, 59, false, "desk button on"},
        {"VirDeskRF", [this] { rfLibrary->card.reset(); }, true, 59, false, "desk button on"},
        {"VirDeskRF", [this] { rfLibrary->readerPorts.clear(); }, true, 61, true, "desk button on"},
        {"VirDeskCL", [] { sim().takeCardAway(); }, true, 59, false, "desk button on"},
        {"CHIPDRIVE", [this] { kit.cardScript = {{"Status=wait"}}; }, true, 63, false, "read button on"},
        {"CHIPDRIVE", [this] { kit.cardScript = {{"Status=invalid"}}; }, false, 65, false, "desk button on"},
        {"CHIPDRIVE", [this] { kit.cardScript = {{"Status=error"}}; }, true, 67, true, "read button on"},
        {"COM4", [] {}, true, 57, true, "read button on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.message);
        kind = QString::fromLatin1(c.kind);
        c.setUp();
        ui.clear();
        services.dialogs.clear();
        services.dialogs.answer(platform::Dialogs::Ok);
        services.dialogs.answer(platform::Dialogs::Cancel);  // the search's question
        flow.reportDeskReadFailure(c.fromReadButton);
        ASSERT_FALSE(services.dialogs.shown().isEmpty());
        EXPECT_EQ(services.dialogs.shown()[0].text, messages.text(c.message));
        // Each message number is followed by its caption, so message 59 has its caption at 60.
        EXPECT_EQ(services.dialogs.shown()[0].caption, messages.text(c.message + 1));
        EXPECT_EQ(boxTexts().contains(messages.text(132)), c.searched);
        // The button must be the last thing recorded, after a search has finished as well.
        EXPECT_EQ(ui.last(), c.button);
        EXPECT_EQ(panelText, "");
        // Puts port and cards back, so that the fault set up by one case does not decide the
        // outcome of the next.
        rfLibrary->readerPorts = {3};
        rfLibrary->card = peers::SimRfDeskLibrary::Card{};
        sim().setCard(DeskReaderSim::Card::blank(QByteArray::fromHex("A1B2C3D4")));
    }
}

TEST_F(CardDeskFlowTest, AChangedLimitIsLoggedAfterAGoodWriteOfAVehicleCard) {
    desk.writeEnabled = true;
    // Matches the high half of the edit image's customer code set in each round; the base SetUp of
    // this class left it at 0.
    desk.templateCustomerHi = 45;
    struct Case {
        const char* name;
        int cardKind;
        std::uint8_t functionBits;
        QString limitWrite;
        bool writeFails;
        bool logged;
    };
    // A line is logged for a vehicle card when the limit text differs from the one read or when
    // bit 1 of byte 37 is set, even if the texts are equal. A driver card or a failed write logs
    // nothing, although both would otherwise qualify.
    const Case cases[] = {
        {"limit unchanged", 1, 0x00, "0100.00", false, false},
        {"only bit 1 set", 1, 0x02, "0100.00", false, true},
        {"limit changed", 1, 0x00, "0120.50", false, true},
        {"driver card", 5, 0x02, "0120.50", false, false},
        {"failed write", 1, 0x02, "0120.50", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The check below goes by the file's existence, so a file left by the previous round would
        // count as a log entry of this one.
        QFile::remove(services.tmp.file("limita.txt"));
        setHeader(desk.editImage, 45, 12, 3, c.cardKind, 17);
        desk.editImage[37] = c.functionBits;
        limitWrite = c.limitWrite;
        // Block 5 is the second block of sector 1 and holds image bytes 64 to 79, so a fault there
        // makes the write fail.
        rfLibrary->failingBlocks = c.writeFails ? std::set<int>{5} : std::set<int>{};
        flow.buttonScriviCartaClick();
        EXPECT_EQ(services.tmp.exists("limita.txt"), c.logged);
        if (c.logged) {
            EXPECT_TRUE(services.tmp.read("limita.txt").contains("0017," + c.limitWrite.toLatin1()));
            // VIREO.LOG is not removed between rounds, but the two logged cases have different
            // litres, 0100.00 and 0120.50, so one cannot pass on the other's line.
            EXPECT_TRUE(services.tmp.read("VIREO.LOG").contains(
                "Aggiorna limitazione automezzo: 0017 litri:" + c.limitWrite.toLatin1()));
        }
    }
}

TEST_F(CardDeskFlowTest, WritingEnablesWithAProgrammingCardAndTellsItsTransfer) {
    // Not enabled: the programming card on the reader enables writing and becomes the template; nothing written.
    idAndCheck = true;
    onRfCard(card(85, 12, 1, 9));
    flow.buttonScriviCartaClick();
    EXPECT_TRUE(desk.writeEnabled);
    // The first press spends itself on enabling. The content of the edit image is not written to
    // the programming card that lies on the reader.
    EXPECT_TRUE(rfLibrary->blocksWritten.isEmpty());
    EXPECT_EQ(boxTexts(), QStringList({messages.text(69), messages.text(71)}));

    // Both rounds write a programming card with the same low half. The notice, built around the
    // edition name, appears for customer code 85 and not for 75.
    for (int hi : {85, 75}) {
        SCOPED_TRACE(hi);
        services.dialogs.clear();
        desk.templateCustomerHi = hi;
        setHeader(desk.editImage, hi, 12, 1, 9);
        flow.buttonScriviCartaClick();
        const QString notice = messages.text(76) + edition + messages.text(77);
        EXPECT_EQ(boxTexts().contains(notice), hi == 85);
    }
}

// A series counts the card and holder numbers up after each card written, and ends with the card that holds 9999
// in either: it never starts again at 1, which would give a second card the numbers of the first.
TEST_F(CardDeskFlowTest, SeriesWriteCountsUpAndEndsAt9999) {
    const QString end = QStringLiteral("Serie terminata: 9999 e' il numero piu' alto di carta e di automezzo o autista. "
                                       "La carta successiva non e' stata preparata.");
    const struct {
        int card, holder;
        QStringList series;  // the numbers shown after each of two presses
        int lastCard, lastHolder;
    } cases[] = {
        {9998, 100, {"series 9999 101"}, 9999, 101},
        {17, 9998, {"series 18 9999"}, 18, 9999},
        {9999, 5, {}, 9999, 5},
    };
    desk.writeEnabled = true;
    desk.templateCustomerHi = 45;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        setHeader(desk.editImage, 45, 12, c.card, 1, c.holder);
        ui.clear();
        services.dialogs.clear();
        flow.buttonScriviContinuaClick();
        flow.buttonScriviContinuaClick();
        EXPECT_EQ(ui.filter("series"), c.series);
        EXPECT_EQ(desk.editImage.cardNumber(), c.lastCard);
        EXPECT_EQ(desk.editImage.holderNumber(), c.lastHolder);
        // Numbers are stored as two base-100 digits, high part first: 9998 is 99 and 98. Bytes 34
        // and 35 hold the card number, 55 and 56 the holder number.
        const auto written = [this](int at) { return quint8(rfCardByte(at)[0]) * 100 + quint8(rfCardByte(at + 1)[0]); };
        EXPECT_EQ(written(34), c.lastCard);  // the last card written
        EXPECT_EQ(written(55), c.lastHolder);
        EXPECT_EQ(boxTexts().last(), end);
    }

    // After a failed write the numbers must stay at 9998 and 100, so that the same card can be
    // tried again without leaving a gap in the series.
    rfLibrary->failingBlocks = {1};
    setHeader(desk.editImage, 45, 12, 9998, 1, 100);
    ui.clear();
    flow.buttonScriviContinuaClick();
    EXPECT_TRUE(ui.filter("series").isEmpty());
    EXPECT_EQ(desk.editImage.cardNumber(), 9998);
    EXPECT_EQ(boxTexts().last(), messages.text(78));
}

TEST_F(CardDeskFlowTest, TheUidButtonNumbersTheCardInTheList) {
    uidShown = "0A1B2C3D";
    // Both limits are excluded, so 9999 and 0 are refused just like text that is no number.
    for (const char* typed : {"9999", "0", "x"}) {
        services.dialogs.clear();
        services.dialogs.type(QString::fromLatin1(typed));
        flow.speedButtonUidClick();
        EXPECT_EQ(messageTexts(), QStringList({">0 <9999"})) << typed;
        EXPECT_EQ(services.dialogs.shown()[0].caption, "AUTISTA NUMERO PER UID 0A1B2C3D");
    }
    services.dialogs.clear();
    services.dialogs.type("77");
    flow.speedButtonUidClick();
    EXPECT_TRUE(messageTexts().isEmpty());
    EXPECT_EQ(uids.uidAt(77), 0x0A1B2C3Du);

    // The shown UID must be readable as hexadecimal. Here it is not, and the plain "Error!"
    // results with no number assigned.
    uidShown = "zz";
    flow.speedButtonUidClick();
    EXPECT_EQ(messageTexts(), QStringList({"Error!"}));
}

// A UID of 0 is no card's: it takes no number and frees none. A failed save of the list is told once.
TEST_F(CardDeskFlowTest, TheUidButtonKeepsUidZeroOutAndTellsAFailedSaveOnce) {
    uidShown = "0A1B2C3D";
    services.dialogs.type("5");
    flow.speedButtonUidClick();
    ASSERT_EQ(uids.uidAt(5), 0x0A1B2C3Du);

    uidShown = "00000000";
    services.dialogs.clear();
    flow.speedButtonUidClick();
    EXPECT_EQ(uids.uidAt(5), 0x0A1B2C3Du);
    // A number without a card reads as UID 0, so a zero UID treated as a real one could match the
    // free numbers in the list.
    EXPECT_EQ(uids.uidAt(1), 0u);
    EXPECT_EQ(messageTexts(), QStringList({"Error!"}));
    // A single box, the error, shows that the UID is refused before a number is asked for.
    EXPECT_EQ(services.dialogs.shown().size(), 1);
    EXPECT_EQ(services.tmp.read("UIDList.txt"), "0005,0A1B2C3D\r\n");

    // A folder stands where the list's file should be replaced.
    ASSERT_TRUE(QFile::remove(services.tmp.path() + "/UIDList.txt"));
    // A folder with the list's name makes the save fail without depending on file permissions.
    ASSERT_TRUE(QDir(services.tmp.path()).mkdir("UIDList.txt"));
    uidShown = "0A1B2C3D";
    services.dialogs.clear();
    services.dialogs.type("6");
    flow.speedButtonUidClick();
    ASSERT_EQ(messageTexts().size(), 1);
    // A failed save names the file after "Error! ", unlike the bare "Error!" for a bad UID.
    EXPECT_TRUE(messageTexts().first().startsWith("Error! ")) << messageTexts().first().toStdString();
    EXPECT_TRUE(messageTexts().first().contains("UIDList.txt"));
    // A number the file does not hold is not handed out: the table stays as the file had it.
    EXPECT_EQ(uids.uidAt(6), 0u);
    // The earlier entry also survives in memory, so the failed save undoes the new number alone
    // and does not empty the table.
    EXPECT_EQ(uids.uidAt(5), 0x0A1B2C3Du);
}

}  // namespace
