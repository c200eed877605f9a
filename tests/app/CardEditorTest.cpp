// The card editor of the main window: showing the desk's card (panels by kind, no store handler run, the shown
// values written back, the calibration-table card's terminal, the farthest position's address from the geocoding
// host set by hand) and the user's edits stored into the edited card.
#include "app/CardEditorPanel.h"
#include "app/ProgrammingCardPanel.h"
#include "reports/TFormEditInfoVirpass.h"
#include "app/windows/Windows.h"
#include "cards/CardBytes.h"
#include "tanks/TFormTerminal.h"

#include "FakeOnlineService.h"
#include "HttpServer.h"
#include "RunningProgram.h"
#include "ScopedEnvironment.h"
#include "WindowLayout.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableWidget>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

// isHidden() is the widget's own flag and not its visibility on screen, so a panel counts as shown
// although the page or window around it has not been opened.
bool shownOnDesk(support::RunningProgram& p, const char* name) { return !p.find(name)->isHidden(); }

// A driver card with pass-device values whose farthest position is 45.5,9.1, shown.
cards::CardDesk& showPassDeviceCard(support::RunningProgram& p) {
    // The values go into the read image first, then takeReadIntoEdit() brings them to the edit
    // image, then the editor is filled. Positions are big-endian millionths of a degree, latitude
    // at 172 and longitude at 176: 45500000 is shown as 45.5 and 9100000 as 9.1. The image is not
    // cleared here, so the other bytes stay as the desk had them.
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage[36] = 5;
    cards::bytes::putBe32(desk.readImage.data() + 172, 45500000);
    cards::bytes::putBe32(desk.readImage.data() + 176, 9100000);
    desk.takeReadIntoEdit();
    p.main().cardEditor().fillCardEditor();
    return desk;
}

}  // namespace

TEST(CardEditor, ProgrammingCardPanelsFollowTheCustomerCode) {
    support::RunningProgram p;
    p.start();
    // Byte 32, the high part of the customer code, decides which parts of the programming card can
    // be seen: 85 shows the main panel alone, 60 shows it with the two cover panels and the
    // disabling button, and 10 shows the covers without the main panel.
    const struct {
        int customerHi;
        bool prog, covers, disabling;
    } cases[] = {{85, true, false, false}, {60, true, true, true}, {10, false, true, false}};
    // One program runs through the three cases in turn, so a panel that an earlier card opened has
    // to be hidden again: the last case, for example, must close the main panel and the disabling
    // button that 60 had shown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customerHi);
        cards::CardDesk& desk = p.ctx.cardDesk();
        // Starting from an empty image keeps bytes of the previous case out of this one.
        desk.readImage = {};
        desk.readImage[32] = std::uint8_t(c.customerHi);
        desk.readImage[36] = 9;
        desk.takeReadIntoEdit();
        EXPECT_TRUE(p.main().cardEditor().fillCardEditor());
        EXPECT_EQ(shownOnDesk(p, "PanelProg800"), c.prog);
        EXPECT_EQ(shownOnDesk(p, "PanelCopri1Prog800"), c.covers);
        EXPECT_EQ(shownOnDesk(p, "PanelCopri2Prog800"), c.covers);
        EXPECT_EQ(shownOnDesk(p, "ButtonDisabilita"), c.disabling);
        EXPECT_FALSE(shownOnDesk(p, "PanelAutomezzi"));
        // Kind 9 is entry 2 of the kind list; the entry's index is not the kind number written in
        // byte 36.
        EXPECT_EQ(p.find<QComboBox>("ComboBoxTipoCartaWrite")->currentIndex(), 2);
    }
}

TEST(CardEditor, ShowingACardRunsNoStoreHandlerAndKindSevenSelectsNothing) {
    support::RunningProgram p;
    p.start();
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage[34] = 2;
    desk.readImage[35] = 150;  // a pair whose units exceed 99
    desk.readImage[36] = 7;
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    auto* number = p.find<QLineEdit>("MaskEditNumeroCartaWrite");
    auto* kind = p.find<QComboBox>("ComboBoxTipoCartaWrite");
    // The spies are connected before the card is shown. Putting another text into a line edit
    // emits textChanged, so a count of 0 further down means the signals were held back while the
    // editor was filled, and no handler could store a half-shown card.
    QSignalSpy edits(number, &QLineEdit::textChanged);
    QSignalSpy kinds(kind, &QComboBox::currentIndexChanged);
    p.main().cardEditor().fillCardEditor();
    // The pair reads as hundreds and units: 2 * 100 + 150 = 350. Split again it gives 3 and 50,
    // which are the bytes expected in the edit image below, while the read image keeps 2 and 150.
    EXPECT_EQ(number->text(), QStringLiteral("350"));
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(kinds.count(), 0);
    // Index -1 is a combo box with no choice. Kind 7 has no entry in the list, so it must not fall
    // back on some neighbouring kind, either in the write box or in the read box.
    EXPECT_EQ(kind->currentIndex(), -1);
    EXPECT_EQ(p.find<QComboBox>("ComboBoxTipoCartaRead")->currentIndex(), -1);
    EXPECT_TRUE(shownOnDesk(p, "PanelScaricoDati"));
    EXPECT_TRUE(kind->isEnabled());
    // The showing wrote the shown number back: the pair comes back normalised.
    EXPECT_EQ(desk.editImage[34], 3);
    EXPECT_EQ(desk.editImage[35], 50);
    EXPECT_EQ(desk.readImage[35], 150);
}

TEST(CardEditor, TableCardShowsTheTerminalUnderItsCaption) {
    support::RunningProgram p;
    p.start();
    p.ctx.cardDesk().readImage[36] = 10;
    p.ctx.cardDesk().takeReadIntoEdit();
    p.main().cardEditor().fillCardEditor();
    TFormTerminal* terminal = p.ctx.windows().formTerminal;
    // The pointer is checked with ASSERT because the lines after it use it; a failing EXPECT would
    // go on and dereference null.
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->isVisible());
    // The caption is compared with the message catalogue and not with a literal, so the check
    // holds whatever text message 1463 has.
    EXPECT_EQ(terminal->windowTitle(), p.ctx.messages().text(1463));
    terminal->hide();
}

TEST(CardEditor, FarthestPositionIsLookedUpOnTheGeocodingHostSetByHand) {
    peers::HttpServer service;
    ASSERT_TRUE(service.listen());
    // The same JSON is returned whatever is asked, so this test proves the host, the number of
    // requests and the use of the answer, but not the form of the query.
    service.setHandler([](const peers::HttpServer::Request&) {
        peers::HttpServer::Response r;
        r.contentType = "application/json";
        r.body = R"({"display_name":"Via X 1"})";
        return r;
    });
    support::RunningProgram p;
    p.start("\r\n[Hosts]\r\nGeocoding=" + service.baseUrl().toUtf8() + "\r\n");
    cards::CardDesk& desk = showPassDeviceCard(p);
    // The card was already shown once by showPassDeviceCard(). This second showing of the same
    // position must not ask again: the count below is 1 after two showings.
    p.main().cardEditor().fillCardEditor();
    auto* farthest = p.find<QLineEdit>("MaskEditVpDestPiuDistante");
    EXPECT_EQ(farthest->text(), QStringLiteral("45.5,9.1"));
    // The name keeps the quotation marks it has in the JSON answer, so the expected tooltip has
    // them too.
    EXPECT_EQ(farthest->toolTip(), QStringLiteral("\"Via X 1\""));
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(shownOnDesk(p, "PanelVirpassPar"));

    // Another card whose position the service cannot name.
    service.setHandler([](const peers::HttpServer::Request&) { return peers::HttpServer::Response{}; });
    // A new latitude, 44.0, makes it a position that has not been looked up yet, hence the second
    // request. The default response carries no name, and the field then shows its fixed caption
    // instead of coordinates.
    cards::bytes::putBe32(desk.readImage.data() + 172, 44000000);
    desk.takeReadIntoEdit();
    p.main().cardEditor().fillCardEditor();
    EXPECT_EQ(farthest->text(), QStringLiteral("Posizione piu' lontana dalla partenza"));
    EXPECT_EQ(service.requests().size(), 2);
}

TEST(CardEditor, TheGeocodingGoesThroughTheProxyOfEveryOtherRequest) {
    // The proxy, playing also the geocoding service behind it.
    peers::FakeOnlineService proxy;
    ASSERT_TRUE(proxy.listen());
    proxy.setUnsignedPage(QStringLiteral("/reverse"), R"({"display_name":"Via X 1"})");
    const QByteArray port = QByteArray::number(proxy.port());
    const struct {
        const char* name;
        QByteArray settings;
        QByteArray httpProxy;  // the system's proxy variable (null: none)
    } cases[] = {
        {"\"Proxy (auto)\": the system's", "ProxyAuto=1\r\n", "http://127.0.0.1:" + port},
        {"typed, with its user and password (which the proxy asks from here on)",
         "ProxyAuto=0\r\nProxyHost=127.0.0.1\r\nProxyPort=" + port + "\r\nProxyUser=mario\r\nProxyPw=segreta\r\n", {}},
    };
    // The proxy outlives the cases, so its recorded calls are cleared for each; otherwise the
    // request of the first case would be counted in the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.clearCalls();
        // The null variable marks the case with typed settings. Once credentials are asked for
        // they are not switched off again, so this case must stay after the one that uses the
        // system's proxy, which gives none.
        if (c.httpProxy.isNull()) proxy.requireProxyCredentials(QStringLiteral("mario"), QStringLiteral("segreta"));
        // It is declared before the program on purpose: the variable is in place when the program
        // starts, and as locals are destroyed in reverse order it is put back only after the
        // program has gone.
        support::ScopedEnvironment system("http_proxy", c.httpProxy);
        support::RunningProgram p;
        // A name no resolver knows: only the proxy can reach it.
        p.start(c.settings + "\r\n[Hosts]\r\nGeocoding=http://geocoding.test\r\n");
        // Showing the card is what sets off the lookup; the settings above put their own keys
        // before the [Hosts] line because keys after it would belong to that section.
        showPassDeviceCard(p);
        EXPECT_EQ(p.find<QLineEdit>("MaskEditVpDestPiuDistante")->toolTip(), QStringLiteral("\"Via X 1\""));
        // A proxy that wants credentials may first answer a request with a challenge, and the
        // client then repeats it with the user and password. The challenged attempts are left out,
        // so exactly one served call is expected in both cases.
        QList<peers::FakeOnlineService::Call> served;
        for (const auto& call : proxy.callsTo(QStringLiteral("/reverse")))
            if (!call.proxyChallenged) served.append(call);
        ASSERT_EQ(served.size(), 1);
        EXPECT_TRUE(served[0].viaProxy);
        // The host seen by the proxy is the unresolvable name itself, which shows that the name
        // was handed on and not looked up on this machine.
        EXPECT_EQ(served[0].host, QStringLiteral("geocoding.test"));
    }
}

namespace {

// A vehicle card on a desk that may write, shown.
void showVehicleCard(support::RunningProgram& p, std::uint8_t functionBits = 0) {
    // The whole image is renewed, so a test can call this again to drop its earlier edits. Byte 36
    // is the kind, 1 for a vehicle, and byte 37 holds the function bits that the tick list shows.
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage = {};
    desk.readImage[36] = 1;
    desk.readImage[37] = functionBits;
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    p.main().cardEditor().fillCardEditor();
}

// Selecting everything first makes the first key replace the old content instead of adding to it.
// The keys go through the field's mask and its edit handlers as a user's do, which setText() would
// not ensure. An empty string sends no key and leaves the content as it is.
void type(support::RunningProgram& p, const char* field, const QString& keys) {
    auto* e = p.find<QLineEdit>(field);
    e->selectAll();
    QTest::keyClicks(e, keys);
}

}  // namespace

TEST(CardEditor, TypedFieldsStoreThroughTheirMasks) {
    support::RunningProgram p;
    p.start();
    // Numbers are stored as pairs of decimal digits, one pair in a byte: "4512" is 45 and 12, so
    // 2D 0C, and "123456" is 12, 34, 56, so 0C 22 38. A consumption is one byte of tenths: "12.3"
    // is 123, 7B. The limit is hundreds, units and tenths: "0120.5" is 1, 20 and 5, so 01 14 05.
    const struct {
        const char* field;
        const char* keys;
        int at;
        QByteArray bytes;
    } cases[] = {
        {"MaskEditNumeroCartaWrite", "4512", 34, QByteArray::fromHex("2D0C")},
        {"MaskEditKmUltimoWrite", "123456", 39, QByteArray::fromHex("0C2238")},
        {"MaskEditConsumoDaWrite", "12.3", 46, QByteArray::fromHex("7B")},
        {"MaskEditConsumoAWrite", " 2.5", 61, QByteArray::fromHex("19")},
        {"MaskEditLimitaWrite", "0120.5", 49, QByteArray::fromHex("011405")},
        {"MaskEditCodiceMacchinaWrite", "", 32, QByteArray::fromHex("0000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The card is shown afresh for each field, so the bytes checked come from this field's
        // keys and not from an earlier case.
        showVehicleCard(p);
        p.find<QLineEdit>("MaskEditCodiceMacchinaWrite")->setReadOnly(false);
        type(p, c.field, QLatin1String(c.keys));
        const auto& image = p.ctx.cardDesk().editImage;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + c.at), int(c.bytes.size())), c.bytes);
    }

    // A consumption the byte cannot hold stops at the digit that would overflow it.
    showVehicleCard(p);
    // 25.6 would be 256 tenths, one more than a byte holds. The "25." typed so far is already
    // stored as 250, and the 6 is refused, leaving the mask's blank in its place.
    type(p, "MaskEditConsumoDaWrite", QStringLiteral("25.6"));
    EXPECT_EQ(p.ctx.cardDesk().editImage[46], 250);
    EXPECT_EQ(p.find<QLineEdit>("MaskEditConsumoDaWrite")->displayText(), QStringLiteral("25. "));
}

TEST(CardEditor, FunctionTicksKindChoiceAndTheLimitClick) {
    support::RunningProgram p;
    p.start();
    showVehicleCard(p, 0x10);  // hours
    auto* functions = p.find<QListWidget>("CheckListBoxFunzioniWrite");
    // The list works as a single choice although its rows are check boxes: ticking row 0 unticks
    // row 1, which stood for the 0x10 of the card. Row 0 is the choice with no function bit set,
    // so the byte becomes 0x00.
    functions->item(0)->setCheckState(Qt::Checked);  // the user ticks km
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x00);
    EXPECT_EQ(functions->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(functions->item(1)->checkState(), Qt::Unchecked);
    functions->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x06);
    // Typing a maximum of litres takes the function back to 0x00 from the 0x06 that row 3 had set;
    // the two are not kept together.
    type(p, "MaskEditLitriMaxWrite", QStringLiteral("80"));
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x00);

    showVehicleCard(p);
    // The click alone, before any key, switches the function to 0x02 and selects the field's text
    // so that the next key replaces it.
    QTest::mouseClick(p.find<QLineEdit>("MaskEditLimitaWrite"), Qt::LeftButton);
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x02);
    EXPECT_TRUE(p.find<QLineEdit>("MaskEditLimitaWrite")->hasSelectedText());

    // "Programma": kind 9, card number and number 1, no driver card required; the panels follow.
    showVehicleCard(p, 0x20);
    // The customer byte is put into the edit image after the card has been shown. The panels that
    // open on the change of kind must therefore follow the edited card, where 85 is the code that
    // shows the programming panel.
    p.ctx.cardDesk().editImage[32] = 85;
    auto* kind = p.find<QComboBox>("ComboBoxTipoCartaWrite");
    kind->setCurrentIndex(2);
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test emits it itself.
    emit kind->activated(2);
    const auto& image = p.ctx.cardDesk().editImage;
    EXPECT_EQ(image[36], 9);
    // The number 1 is stored as the pair 00 01, that is 0 * 100 + 1, both for the card at 34 and
    // for the second number at 55.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + 34), 2), QByteArray::fromHex("0001"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + 55), 2), QByteArray::fromHex("0001"));
    EXPECT_EQ(image[37], 0x00);
    EXPECT_TRUE(shownOnDesk(p, "PanelProg800"));
    EXPECT_EQ(p.find<QLineEdit>("MaskEditNumeroCartaWrite")->text(), QStringLiteral("1"));
}

TEST(CardEditor, PreselectionPeriodOfTheCloudBoxEditionStopsAt25000) {
    support::RunningProgram p;
    p.start();
    p.ctx.state().editionName = QStringLiteral("ZUBOX");
    showVehicleCard(p);
    p.t.dialogs.clear();
    auto* period = p.find<QLineEdit>("MaskEditPresPeriodoWrite");
    // The text of before the edit is kept, because the refusal has to bring back exactly this and
    // not merely cut off the last digit.
    const QString shown = period->text();
    type(p, "MaskEditPresPeriodoWrite", QStringLiteral("25001"));
    // Each key stored, up to "2500"; the refused fifth digit puts back the period of before the edit, none.
    const auto& image = p.ctx.cardDesk().editImage;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + 49), 3), QByteArray::fromHex("000000"));
    EXPECT_EQ(period->text(), shown);
    ASSERT_FALSE(p.t.dialogs.shown().isEmpty());
    EXPECT_EQ(p.t.dialogs.shown().last().text, QStringLiteral("PREPeriod INPUT ERROR! MAX:25000"));
    // 25000 itself is accepted. It is stored as 250 hundreds, 0 units and 0 tenths, FA 00 00, so
    // the first byte goes beyond 99 here.
    type(p, "MaskEditPresPeriodoWrite", QStringLiteral("25000"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + 49), 3), QByteArray::fromHex("FA0000"));
}

TEST(CardEditor, PumpsOfADriverFromTheList) {
    support::RunningProgram p;
    p.start("AutistiLimitePompe=SI\r\n");
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage[36] = 5;
    desk.takeReadIntoEdit();
    p.main().cardEditor().fillCardEditor();
    auto* pumps = p.find<QListWidget>("CheckListBoxPompeAutista");
    EXPECT_FALSE(pumps->isHidden());
    // Row 9 is bit 1 of byte 40, hence 0x02. The same tick also sets byte 52 to 100 and ticks row
    // 99, although the user touched one row.
    pumps->item(9)->setCheckState(Qt::Checked);
    EXPECT_EQ(desk.editImage[40], 0x02);
    EXPECT_EQ(desk.editImage[52], 100);
    EXPECT_EQ(pumps->item(99)->checkState(), Qt::Checked);
    // Unticking row 99 undoes the whole choice: the 100 in byte 52, the bit in byte 40 and the
    // tick on row 9.
    pumps->item(99)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(desk.editImage[40], 0);
    EXPECT_EQ(desk.editImage[52], 0);
    EXPECT_EQ(pumps->item(9)->checkState(), Qt::Unchecked);
}

TEST(CardEditor, QrPassStartsTheProgramOfTheFolderWithTheCardsText) {
    support::RunningProgram p;
    // The QR program, under a name in another case: it records its one argument.
    p.t.tmp.write(QStringLiteral("qrbadge.exe"), "#!/bin/sh\nprintf '%s' \"$1\" > qr-argument.txt\n");
    // The script has to be executable for its owner, or it could not be started.
    QFile::setPermissions(p.t.tmp.path() + QStringLiteral("/qrbadge.exe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    p.start();
    EXPECT_FALSE(p.find("ButtonQRcode")->isHidden());
    cards::CardDesk& desk = p.ctx.cardDesk();
    // Byte 767 is given a value other than the one expected after the click, so the 'A' below
    // proves that the click wrote it.
    desk.editImage[767] = 'B';
    p.ctx.state().userLevel = QStringLiteral("USER");
    p.click("ButtonQRcode");
    // At level USER the click still sets the byte to 'A', but no program is started and no
    // argument file appears.
    EXPECT_EQ(desk.editImage[767], 'A');
    EXPECT_FALSE(p.t.tmp.exists(QStringLiteral("qr-argument.txt")));

    p.ctx.state().userLevel = QStringLiteral("ADMIN");
    p.click("ButtonQRcode");
    // The script writes to a relative name, so finding the file here means it ran with this folder
    // as its working directory. The file is looked for straight after the click, so the click must
    // not return before the program has done its work.
    ASSERT_TRUE(p.t.tmp.exists(QStringLiteral("qr-argument.txt")));
    const QByteArray argument = p.t.tmp.read(QStringLiteral("qr-argument.txt"));
    // The quotation marks are part of the argument itself: the script prints its first argument as
    // received, and both marks are still there.
    EXPECT_TRUE(argument.startsWith("\"https://" + p.ctx.hosts().cloud.toUtf8() + "/webapp?QRI=")) << argument.constData();
    EXPECT_TRUE(argument.endsWith(QByteArray(66, '0') + '"')) << argument.constData();

    // Without the program: a beep and message 119.
    QFile::remove(p.t.tmp.path() + QStringLiteral("/qrbadge.exe"));
    p.t.dialogs.clear();
    p.click("ButtonQRcode");
    ASSERT_FALSE(p.t.dialogs.shown().isEmpty());
    EXPECT_EQ(p.t.dialogs.shown().last().text, p.ctx.messages().text(119));
}

namespace {

// A programming card of customer 85xx (every field shown), on a desk that may write.
void showProgrammingCard(support::RunningProgram& p) {
    // Bytes 259 and 260 are the pulse factor, whole part and tenths: 97 and 5 mean 97.5. The
    // calibration test further down starts from this value.
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage = {};
    desk.readImage[32] = 85;
    desk.readImage[36] = 9;
    desk.readImage[259] = 97;
    desk.readImage[260] = 5;
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    p.main().cardEditor().fillCardEditor();
}

QByteArray editBytes(support::RunningProgram& p, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(p.ctx.cardDesk().editImage.data() + from), count);
}

}  // namespace

TEST(ProgrammingPanel, ReservedFieldsOpenOnTheServiceCodeSetByHand) {
    support::RunningProgram p;
    p.start("CodiceServizio=123456\r\n");
    showProgrammingCard(p);
    auto* pw = p.find<QLineEdit>("MaskEdit800Pw");
    // The field hides what is typed into it.
    EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
    auto* pump = p.find<QLineEdit>("MaskEdit800NumPompaWrite");
    EXPECT_FALSE(pump->isEnabled());
    QTest::keyClicks(pw, QStringLiteral("583946"));  // the built-in code no longer opens them
    EXPECT_FALSE(pump->isEnabled());
    // The field is emptied first, as the next keys would otherwise be added to the refused code.
    pw->clear();
    QTest::keyClicks(pw, QStringLiteral("123456"));
    EXPECT_TRUE(pump->isEnabled());
    EXPECT_TRUE(p.find("SpeedButtonHelpImp")->isEnabled());
    // The code is compared as a whole at each key. One more digit after the right code makes it
    // wrong, and the fields close again.
    QTest::keyClicks(pw, QStringLiteral("7"));
    EXPECT_FALSE(pump->isEnabled());
    // A log that was not written counts as empty. The code set by hand must not turn up in it.
    const QByteArray log = p.t.tmp.exists(QStringLiteral("VIREO.LOG")) ? p.t.tmp.read(QStringLiteral("VIREO.LOG")) : QByteArray();
    EXPECT_FALSE(log.contains("123456"));
}

TEST(ProgrammingPanel, AmountsTakeDigitsAndTickTheirCorrection) {
    support::RunningProgram p;
    p.start();
    showProgrammingCard(p);
    auto* total = p.find<QLineEdit>("MaskEdit800Tot");
    // The field has a mask, so the keys fill it from the position of the cursor; starting at 0
    // puts the first digit in the first place.
    total->setCursorPosition(0);
    QTest::keyClicks(total, QStringLiteral("0001x2345.67"));  // the letter and the point are not taken
    EXPECT_EQ(total->displayText(), QStringLiteral("00012345.67"));
    // The leading 01 is the flag that the amount is to be corrected, the one shown by the ticked
    // box. Then come the digits in pairs: 00, 01, 23, 45 and 67, so 00 01 17 2D 43.
    EXPECT_EQ(editBytes(p, 512, 6), QByteArray::fromHex("010001172D43"));
    EXPECT_TRUE(p.find<QCheckBox>("CheckBox800AggiornaTot")->isChecked());

    // The two boxes exclude each other. Byte 523 belongs to the first and byte 518 to the second,
    // and ticking one clears the byte and the tick of the other, in both directions.
    p.click("CheckBox800Apporto");
    p.click("CheckBox800Storno");
    EXPECT_EQ(p.ctx.cardDesk().editImage[518], 1);
    EXPECT_EQ(p.ctx.cardDesk().editImage[523], 0);
    EXPECT_FALSE(p.find<QCheckBox>("CheckBox800Apporto")->isChecked());
    p.click("CheckBox800Apporto");
    EXPECT_EQ(p.ctx.cardDesk().editImage[518], 0);
    EXPECT_EQ(p.ctx.cardDesk().editImage[523], 1);
    EXPECT_FALSE(p.find<QCheckBox>("CheckBox800Storno")->isChecked());
}

TEST(ProgrammingPanel, AllAndNoneOfTheDisabledCardsAfterTheirQuestion) {
    support::RunningProgram p;
    p.start();
    showProgrammingCard(p);
    auto* list = p.find<QListWidget>("CheckListBoxTessereDisabilitate");
    // The answer is prepared before the tick, because the question is asked while setCheckState()
    // is still running.
    p.t.dialogs.answer(platform::Dialogs::Ok);
    list->item(0)->setCheckState(Qt::Checked);
    // Row 0 is a command, not a card: it disables all of them. Its own bit stays clear, hence FE
    // in the first byte, and its tick is taken away again while row 99 shows the result.
    EXPECT_EQ(editBytes(p, 480, 16), QByteArray::fromHex("FE") + QByteArray(15, char(0xFF)));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(99)->checkState(), Qt::Checked);
    p.t.dialogs.answer(platform::Dialogs::Cancel);
    // Row 100 is the opposite command, none. With the question cancelled the bits stay as they
    // were and the row loses its tick.
    list->item(100)->setCheckState(Qt::Checked);
    EXPECT_EQ(p.ctx.cardDesk().editImage[481], 0xFF);
    EXPECT_EQ(list->item(100)->checkState(), Qt::Unchecked);
    p.t.dialogs.answer(platform::Dialogs::Ok);
    list->item(100)->setCheckState(Qt::Checked);
    EXPECT_EQ(editBytes(p, 480, 16), QByteArray(16, 0));
    // An ordinary row sets its own bit: 13 is 1 * 8 + 5, so bit 5, 0x20, of the second byte.
    list->item(13)->setCheckState(Qt::Checked);
    EXPECT_EQ(editBytes(p, 480, 3), QByteArray::fromHex("002000"));
}

TEST(ProgrammingPanel, DriverCodesLeftInTheGridAndTheirPrintout) {
    support::RunningProgram p;
    p.start();
    p.ctx.state().machineCode = QStringLiteral("8512");
    showProgrammingCard(p);
    auto* grid = p.find<QTableWidget>("StringGrid800Autisti");
    grid->item(3, 1)->setText(QStringLiteral("1234"));
    grid->item(7, 1)->setText(QStringLiteral("1234"));
    grid->item(4, 1)->setText(QStringLiteral("873"));
    p.t.dialogs.clear();
    // The handler is called directly because the window has no real focus to lose here. It checks
    // the grid as a whole: a code that already stands in an earlier row is reported and set to
    // 0000, and a short code is filled up with zeros on the left.
    p.main().findChild<app::ProgrammingCardPanel*>()->driverGridLeft();
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].text, p.ctx.messages().text(107) + QStringLiteral("1234") + p.ctx.messages().text(108));
    EXPECT_EQ(grid->item(7, 1)->text(), QStringLiteral("0000"));
    EXPECT_EQ(grid->item(4, 1)->text(), QStringLiteral("0873"));
    // Row r has its two bytes at 272 + 2 * r, one decimal digit in each half byte, so code 1234 is
    // the bytes 12 34 in hex.
    EXPECT_EQ(editBytes(p, 272 + 2 * 3, 2), QByteArray::fromHex("1234"));

    p.t.tmp.write(QStringLiteral("CODEXT.TXT"), "");
    p.click("ButtonStampaCodici");
    const QStringList lines = p.ctx.reportState().lines.lines();
    // After 6 heading lines come two runs of 99 drivers, 1 to 99 and then 101 to 199.
    ASSERT_EQ(lines.size(), 6 + 198);
    // Grid row 4 is driver 5, with code 0873. The printed code puts the driver's hundreds digit
    // between the two halves: 08, 0, 73. For driver 105 the halves change places around a 1: 73,
    // 1, 08.
    EXPECT_EQ(lines[6 + 4], QStringLiteral("        05       08073"));
    EXPECT_EQ(lines[6 + 99 + 4], QStringLiteral("       105       73108"));
    // No PIN list without its rule; the event log says why.
    EXPECT_FALSE(p.t.tmp.exists(QStringLiteral("PIN.CSV")));
    EXPECT_TRUE(p.t.tmp.read(QStringLiteral("VIREO.LOG")).contains("PIN.CSV"));
}

TEST(ProgrammingPanel, CalibrationFromTheDelivery) {
    support::RunningProgram p;
    p.start();
    showProgrammingCard(p);
    p.find<QLineEdit>("MaskEdit800Pw")->setText(QStringLiteral("583946"));  // the built-in service code
    // The help button is among the reserved fields, so the service code has to be entered before
    // this click has an effect.
    p.click("SpeedButtonHelpImp");
    EXPECT_FALSE(p.find("PanelCalcolaImp")->isHidden());
    p.find<QLineEdit>("MaskEdit800LitriVireo")->setText(QStringLiteral("0020.00"));
    p.find<QLineEdit>("MaskEdit800LitriErogati")->setText(QStringLiteral("0019.37"));
    p.t.dialogs.clear();
    p.click("Button800CalcolaImpulsi");
    // The new factor is the old one times litres dispensed over litres shown: 97.5 * 19.37 / 20.00
    // = 94.42875, cut to 94.4, so 5E 04. With 94.4 the same delivery would have shown 20 * 94.4 /
    // 97.5 = 19.364 litres, the figure in the message.
    EXPECT_EQ(editBytes(p, 259, 2), QByteArray::fromHex("5E04"));
    EXPECT_TRUE(p.find("PanelCalcolaImp")->isHidden());
    EXPECT_EQ(p.find<QLineEdit>("MaskEdit800NumImpHWrite")->text(), QStringLiteral("94"));
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_TRUE(p.t.dialogs.shown()[0].text.contains(QLatin1String("19.364")));

    // A delivery that gives no factor, or a factor of 0 that would count no litres, is refused and told: the card
    // keeps its factor and the panel stays open on the quantities.
    const struct {
        const char* shown;
        const char* dispensed;
        const char* told;
    } refused[] = {
        {"0000.00", "0019.37", "I litri visualizzati non possono essere zero"},
        {"0100.00", "0000.00", "I litri erogati non possono essere zero"},
        {"9999.99", "0000.01", "inferiore a 0,1"},
    };
    // The card now has 94.4 from the calculation above. In the last case 94.4 * 0.01 / 9999.99 is
    // far below 0.1 and would be cut to 0.0, which is why it is refused like the two zero
    // quantities.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.dispensed);
        p.click("SpeedButtonHelpImp");
        p.find<QLineEdit>("MaskEdit800LitriVireo")->setText(QLatin1String(c.shown));
        p.find<QLineEdit>("MaskEdit800LitriErogati")->setText(QLatin1String(c.dispensed));
        p.t.dialogs.clear();
        p.click("Button800CalcolaImpulsi");
        EXPECT_EQ(editBytes(p, 259, 2), QByteArray::fromHex("5E04"));
        ASSERT_EQ(p.t.dialogs.shown().size(), 1);
        EXPECT_TRUE(p.t.dialogs.shown()[0].text.contains(QLatin1String(c.told))) << p.t.dialogs.shown()[0].text.toStdString();
        EXPECT_FALSE(p.find("PanelCalcolaImp")->isHidden());
        EXPECT_EQ(p.find<QLineEdit>("MaskEdit800NumImpHWrite")->text(), QStringLiteral("94"));
    }
}

TEST(ProgrammingPanel, TheNewFactorIsCutFromItsExactValue) {
    support::RunningProgram p;
    p.start();
    showProgrammingCard(p);
    p.find<QLineEdit>("MaskEdit800Pw")->setText(QStringLiteral("583946"));
    // The factor is cut to tenths, not rounded, and the cut must not suffer from binary fractions.
    // 255.9 * 1024.01 / 1023.61 is just under 256 and stays 255.9, where rounding would give a
    // value the byte cannot hold. In the last row 100 * 9.50 / 10.00 is exactly 95 and must not
    // become 94.9.
    const struct {
        int high, low;  // the card's factor as read
        const char *shown, *dispensed;
        const char* bytes;  // 259 and 260 afterwards; the read factor where nothing is stored
        const char* told;
    } cases[] = {
        {255, 9, "1023.61", "1024.01", "FF09", "saranno:1023.61"},                 // 255.99999902...
        {100, 0, "0007.25", "0018.56", "6400", "supera 255"},                      // exactly 256
        {100, 0, "0007.25", "0018.55", "FF08", "saranno:18.5455"},                 // 255.86...
        {100, 1, "1002.57", "0951.49", "5E09", "saranno:950.488441558442"},        // 94.99999900...
        {100, 0, "0010.00", "0009.50", "5F00", "preparato alla scrittura sulla carta"},  // exactly 95
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dispensed);
        cards::CardDesk& desk = p.ctx.cardDesk();
        // Each case puts its own factor into the read image and takes it over again, so it does
        // not build on the result of the case before. The service code was entered once, ahead of
        // the loop, and has to stay good through these new showings.
        desk.readImage[259] = std::uint8_t(c.high);
        desk.readImage[260] = std::uint8_t(c.low);
        desk.takeReadIntoEdit();
        p.main().cardEditor().fillCardEditor();
        p.click("SpeedButtonHelpImp");
        p.find<QLineEdit>("MaskEdit800LitriVireo")->setText(QLatin1String(c.shown));
        p.find<QLineEdit>("MaskEdit800LitriErogati")->setText(QLatin1String(c.dispensed));
        p.t.dialogs.clear();
        p.click("Button800CalcolaImpulsi");
        EXPECT_EQ(editBytes(p, 259, 2), QByteArray::fromHex(c.bytes));
        // The mask turns the char into 0 to 255; where char is signed, FF would otherwise read as
        // -1 and not as 255.
        EXPECT_EQ(p.find<QLineEdit>("MaskEdit800NumImpHWrite")->text(), QString::number(QByteArray::fromHex(c.bytes).at(0) & 0xFF));
        ASSERT_EQ(p.t.dialogs.shown().size(), 1);
        EXPECT_TRUE(p.t.dialogs.shown()[0].text.contains(QLatin1String(c.told))) << p.t.dialogs.shown()[0].text.toStdString();
    }
}

TEST(ProgrammingPanel, TheCalibrationClosesOnTheEditorsBackgroundAndWhenLeft) {
    support::RunningProgram p;
    p.start();
    showProgrammingCard(p);
    p.find<QLineEdit>("MaskEdit800Pw")->setText(QStringLiteral("583946"));
    // isVisible() and the focus changes below need a really shown, laid out and active window,
    // unlike the tests that ask isHidden().
    p.find("PanelVirdesk")->show();
    support::showLaidOut(p.main());
    p.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.main()));
    QWidget* calc = p.find("PanelCalcolaImp");
    for (const char* background : {"PanelProg800", "PanelVirdesk"}) {
        SCOPED_TRACE(background);
        p.click("SpeedButtonHelpImp");
        // A click on the panel's own label is no click on the editor.
        QTest::mouseClick(p.find("Label52"), Qt::LeftButton);
        // A label passes on a mouse press it does not use to its parent. That press must end at
        // the calibration panel; if it counted as one on the editor behind, the panel would close
        // under the user's hand.
        EXPECT_TRUE(calc->isVisible());
        // The point in the corner aims at the bare background; without it the click would go to
        // the middle of the widget.
        QTest::mouseClick(p.find(background), Qt::LeftButton, {}, QPoint(1, 1));
        EXPECT_FALSE(calc->isVisible());
    }
    // Leaving it for another field of the window closes it.
    p.click("SpeedButtonHelpImp");
    // Moving the focus to a field inside the panel is not leaving it, so it stays open.
    p.find("MaskEdit800LitriVireo")->setFocus();
    EXPECT_TRUE(calc->isVisible());
    p.find("MaskEdit800Pw")->setFocus();
    EXPECT_FALSE(calc->isVisible());
}

TEST(ProgrammingPanel, LeavingTheCodeGridWithAClickOnScriviTagTakesOneClick) {
    support::RunningProgram p;
    p.start();
    showProgrammingCard(p);
    p.find("PanelVirdesk")->show();
    support::showLaidOut(p.main());
    p.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p.main()));
    auto* grid = p.find<QTableWidget>("StringGrid800Autisti");
    // Two equal codes make leaving the grid raise the duplicate message, the box that could come
    // between the press and the release of the click below.
    grid->item(3, 1)->setText(QStringLiteral("1234"));
    grid->item(7, 1)->setText(QStringLiteral("1234"));
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    auto* write = p.find<QAbstractButton>("ButtonScriviCarta");
    QSignalSpy clicks(write, &QAbstractButton::clicked);
    // It starts as LeftButton so that the check at the end fails if the box never came, as well as
    // if it came with the button still down.
    Qt::MouseButtons heldAtTheBox = Qt::LeftButton;
    p.t.dialogs.clear();
    // The hook runs when the box opens. A box opened during the press would take the release away
    // from the button, and the user would have to click a second time.
    p.t.dialogs.onNextBox([&] { heldAtTheBox = QGuiApplication::mouseButtons(); });
    // A real click through the window, as the window system delivers it.
    const QPoint at = write->mapTo(&p.main(), write->rect().center());
    // The click goes to the window handle and not to the button, so that Qt itself finds the
    // widget, moves the focus out of the grid and keeps track of the pressed button.
    QTest::mouseClick(p.main().windowHandle(), Qt::LeftButton, {}, at);
    // Events still waiting are handled here, so that a message put off until after the click has
    // been shown before the checks.
    QTest::qWait(50);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(p.t.dialogs.texts().contains(p.ctx.messages().text(107) + QStringLiteral("1234") +
                                             p.ctx.messages().text(108)));
    EXPECT_EQ(heldAtTheBox, Qt::NoButton);
    // Row 7 is at 272 + 14. The repeated code is not on the card after the click.
    EXPECT_EQ(editBytes(p, 272 + 2 * 7, 2), QByteArray(2, 0));
}

namespace {

// A driver card with pass-device values, shown on a desk that may write.
void showDriverCard(support::RunningProgram& p) {
    // Byte 144 holds metres and is not a whole number of kilometres, so storing a shown value back
    // would be noticed. The speeds at 216, 218 and 220 are 50, 40 and 60, with the second below
    // the first on purpose for the test of their order.
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage = {};
    desk.readImage[36] = 5;
    cards::bytes::putBe32(desk.readImage.data() + 144, 12345);
    desk.readImage[216] = 50, desk.readImage[218] = 40, desk.readImage[220] = 60;
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    p.main().cardEditor().fillCardEditor();
}

// Pass-device edits have to reach the read image as well as the edit image. If the two differ, a
// text is returned that matches no expected bytes, so a single comparison checks both.
QByteArray both(support::RunningProgram& p, int from, int count) {
    const auto& d = p.ctx.cardDesk();
    const QByteArray read(reinterpret_cast<const char*>(d.readImage.data() + from), count);
    const QByteArray edit(reinterpret_cast<const char*>(d.editImage.data() + from), count);
    return read == edit ? edit : QByteArray("images differ");
}

}  // namespace

TEST(PassDevicePanel, EditOpensTheFieldsAndChangesGoIntoBothImages) {
    support::RunningProgram p;
    p.start();
    showDriverCard(p);
    EXPECT_EQ(both(p, 144, 4), QByteArray::fromHex("00003039"));  // showing stored nothing
    auto* km = p.find<QLineEdit>("MaskEditVpContaMetri");
    EXPECT_TRUE(km->isReadOnly());
    EXPECT_FALSE(p.find("CheckBoxVpProgPerc")->isEnabled());
    p.click("ButtonVpEdit");
    EXPECT_FALSE(km->isReadOnly());
    EXPECT_TRUE(p.find("CheckBoxVpProgPerc")->isEnabled());

    km->selectAll();
    QTest::keyClicks(km, QStringLiteral("12,7"));
    // The field is in kilometres and the card in metres. What follows the comma is dropped: 12 *
    // 1000 = 12000, which is 2EE0.
    EXPECT_EQ(both(p, 144, 4), QByteArray::fromHex("00002EE0"));
    EXPECT_TRUE(p.find<QCheckBox>("CheckBoxVpProgPerc")->isChecked());
    // A changed counter also asks for its programming: byte 128 becomes 2, the state in byte 60
    // becomes 3 and the state list follows.
    EXPECT_EQ(p.ctx.cardDesk().editImage[128], 2);
    EXPECT_EQ(p.ctx.cardDesk().editImage[60], 3);
    EXPECT_EQ(p.find<QComboBox>("ComboBoxStatoWrite")->currentIndex(), 3);

    auto* previous = p.find<QLineEdit>("MaskEditVpMinUltimoRif");
    previous->selectAll();
    QTest::keyClicks(previous, QStringLiteral("3"));
    // Typed as hours and stored as seconds: 3 * 3600 = 10800, which is 2A30.
    EXPECT_EQ(both(p, 168, 4), QByteArray::fromHex("00002A30"));
    EXPECT_FALSE(p.find<QCheckBox>("CheckBoxVpProgParam")->isChecked());

    p.click("CheckBoxVpProgPerc");  // unticked: no request left
    EXPECT_EQ(p.ctx.cardDesk().editImage[128], 0);
    EXPECT_EQ(p.ctx.cardDesk().editImage[60], 0);
    // The other request alone sets byte 128 to 3 and brings back the state 3 that had gone with
    // the last request.
    p.click("CheckBoxVpProgParam");
    EXPECT_EQ(p.ctx.cardDesk().editImage[128], 3);
    EXPECT_EQ(p.ctx.cardDesk().editImage[60], 3);

    p.click("ButtonAzzeraUltimoRif");
    // The button clears two counters of four bytes, at 164 and at 168.
    EXPECT_EQ(both(p, 164, 8), QByteArray(8, 0));
    EXPECT_EQ(previous->text(), QStringLiteral("0"));
}

// A counter that is no number (an emptied one too) or beyond what its bytes hold, and a speed or log value a byte
// cannot hold: the field says so and shows again what it held, and the card keeps what it had.
TEST(PassDevicePanel, AFieldThatDoesNotTakeItsTextSaysSo) {
    support::RunningProgram p;
    p.start();
    showDriverCard(p);
    p.click("ButtonVpEdit");
    cards::CardDesk& desk = p.ctx.cardDesk();
    // Hours are stored as seconds in 32 bits, so 1193046 is the highest that fits: 1193047 * 3600
    // = 4294969200 is above 4294967295. Speeds and the log value have one byte, so 256 is the
    // first one refused.
    const struct {
        const char* field;
        const char* typed;
        int at, count;
        const char* told;
    } cases[] = {
        {"MaskEditVpFermo", "x", 152, 4, "'x' non e' un numero intero valido"},
        {"MaskEditVpContaMetri", "", 144, 4, "'' non e' un numero intero valido"},
        {"MaskEditVpContaMetri", "-3", 144, 4, "'-3' non e' un numero intero valido"},
        {"MaskEditVpContaMinuti", "1193047", 148, 4, "'1193047' non e' un numero intero valido"},
        {"MaskEditVpMinUltimoRif", "1x", 168, 4, "'1x' non e' un numero intero valido"},
        {"MaskEditVpV1", "256", 216, 1, "'256' non e' un valore valido: da 0 a 255"},
        {"MaskEditVpVMAX", "999", 222, 1, "'999' non e' un valore valido: da 0 a 255"},
        {"MaskEditVpDebug", "300", 223, 1, "'300' non e' un valore valido: da 0 a 255"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // 256 seconds is not a whole number of hours, so a counter written back from its shown
        // hours would lose it.
        cards::bytes::putBe32(desk.readImage.data() + 152, 256);
        desk.takeReadIntoEdit();
        // This is a copy of the whole image, so the last check of the loop also catches a change
        // in bytes that belong to other fields.
        const auto before = desk.editImage;
        // The text but its last character is there already (set, not typed): the last key makes the whole text.
        const QString typed = QString::fromLatin1(c.typed);
        auto* field = p.find<QLineEdit>(c.field);
        // For "256" the field is set to "25" and the 6 is the key that gets refused. Text set from
        // code must not be stored; only the key is an edit. For the empty text it is a 1 that
        // Backspace removes.
        field->setText(typed.isEmpty() ? QStringLiteral("1") : typed.chopped(1));
        field->end(false);
        p.t.dialogs.clear();
        if (typed.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
        else QTest::keyClick(field, typed.back().toLatin1());
        // The field shows again what it held as the key came.
        EXPECT_EQ(field->text(), typed.isEmpty() ? QStringLiteral("1") : typed.chopped(1));
        EXPECT_EQ(p.t.dialogs.texts(), QStringList{QString::fromLatin1(c.told)});
        EXPECT_EQ(both(p, c.at, c.count),
                  QByteArray(reinterpret_cast<const char*>(before.data() + c.at), c.count));
        EXPECT_TRUE(desk.editImage.bytes == before.bytes && desk.readImage.bytes == before.bytes);
    }
    EXPECT_EQ(both(p, 152, 4), QByteArray::fromHex("00000100"));  // 256 s stopped, as the card had
}

TEST(PassDevicePanel, SpeedOrderLogsAndTheMapPage) {
    support::RunningProgram p;
    p.start();
    showDriverCard(p);
    p.click("ButtonVpEdit");
    // The event is sent to the field directly, so the test needs no active window to make it lose
    // the focus.
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(p.find<QLineEdit>("MaskEditVpV1"), &leave);  // leaving V1 = 50 with V2 = 40
    // Leaving the first speed raises the second to it, from 40 to 50, so that the speeds do not
    // decrease. The third, 60, is high enough and stays.
    EXPECT_EQ(p.find<QLineEdit>("MaskEditVpV2")->text(), QStringLiteral("50"));
    EXPECT_EQ(p.find<QLineEdit>("MaskEditVpV3")->text(), QStringLiteral("60"));
    EXPECT_EQ(both(p, 218, 1), QByteArray::fromHex("32"));

    p.click("SpeedButtonAdLog");
    auto* logs = p.find<QListWidget>("CheckListBoxLog");
    EXPECT_FALSE(logs->isHidden());
    logs->item(0)->setCheckState(Qt::Checked);
    logs->item(2)->setCheckState(Qt::Checked);
    // Each row of the list is one bit of the log value: rows 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(p.find<QLineEdit>("MaskEditVpDebug")->text(), QStringLiteral("5"));
    EXPECT_EQ(both(p, 223, 1), QByteArray::fromHex("05"));

    // The route of the card on the online service's map page, "+", ":" and "," as they stand.
    cards::CardDesk& desk = p.ctx.cardDesk();
    // The start is 45,9.1 and the farthest point 45.5,9, and the route leads back to the start.
    // The values are put into the read image alone, with no takeReadIntoEdit() before the showing.
    cards::bytes::putBe32(desk.readImage.data() + 136, 45000000);
    cards::bytes::putBe32(desk.readImage.data() + 140, 9100000);
    cards::bytes::putBe32(desk.readImage.data() + 172, 45500000);
    cards::bytes::putBe32(desk.readImage.data() + 176, 9000000);
    p.main().cardEditor().fillCardEditor();
    p.t.urls.opened.clear();
    p.click("SpeedButton2");
    ASSERT_EQ(p.t.urls.opened.size(), 1);
    EXPECT_EQ(p.t.urls.reached().value(0), QStringLiteral("http://") + p.ctx.hosts().onlineService +
                                      QStringLiteral("/vol/maps.asp?q=from:45,9.1+to:45.5,9+to:45,9.1"));
}

TEST(PassDevicePanel, CarriedVehicleIsShownAsTheCard) {
    support::RunningProgram p;
    p.start();
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage = {};
    desk.readImage[36] = 5;
    desk.readImage[68] = 1;                  // the carried header: a vehicle card
    desk.readImage[87] = 7, desk.readImage[88] = 31;
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    p.main().cardEditor().fillCardEditor();
    p.click("SpeedButton1");
    // The carried card lies 32 bytes further on: its kind at 68 lands on 36, and its number at 87
    // and 88 on 55 and 56, read as 7 * 100 + 31 = 731. Both images change, so the vehicle replaces
    // the driver card as the one read too.
    EXPECT_EQ(desk.editImage[36], 1);
    EXPECT_EQ(desk.readImage[36], 1);
    EXPECT_FALSE(p.find("PanelAutomezzi")->isHidden());
    EXPECT_EQ(p.find<QLineEdit>("MaskEditNumeroAutomezzoRead")->text(), QStringLiteral("731"));
}

TEST(PassDevicePanel, ViewerButtonsOpenTheMapPage) {
    support::RunningProgram p;
    p.start();
    TFormEditInfoVirpass* viewer = p.ctx.windows().formEditInfoVirpass;
    ASSERT_TRUE(viewer);
    const auto page = [&p](const char* text) {
        return QStringLiteral("http://") + p.ctx.hosts().onlineService + QStringLiteral("/vol/maps.asp?q=") +
               QLatin1String(text);
    };
    // The first three buttons show one position each: start, farthest and last. The route button
    // joins them in this order, and with an empty start it begins at the last position instead.
    const struct {
        const char* start;
        const char* button;
        QString url;
    } cases[] = {
        {"45.1,9.2", "ButtonVpVisualizzaPartenza", page("45.1,9.2")},
        {"45.1,9.2", "Button1", page("45.5,9")},
        {"45.1,9.2", "Button2", page("45,9.1")},
        {"45.1,9.2", "ButtonVpVisualizzaPercorso", page("from:45.1,9.2+to:45.5,9+to:45,9.1")},
        {"", "ButtonVpVisualizzaPercorso", page("from:45,9.1+to:45.5,9+to:45,9.1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        viewer->showFields({{QStringLiteral("MaskEditVpPosIni"), QLatin1String(c.start)},
                            {QStringLiteral("MaskEditVpDestPiuDistante"), QStringLiteral("45.5,9")},
                            {QStringLiteral("MaskEditVpUltimaPos"), QStringLiteral("45,9.1")}});
        // The list of opened pages is emptied before the click, so the one entry expected belongs
        // to this button.
        p.t.urls.opened.clear();
        support::control<QAbstractButton>(*viewer, c.button)->click();
        ASSERT_EQ(p.t.urls.opened.size(), 1);
        EXPECT_EQ(p.t.urls.reached().value(0), c.url);
    }
    // The three positions under the labels that say which map each button shows. The panel lays its fields out
    // in two label/field columns (the window fits a 1366x768 screen), so the label is looked up in either column.
    const auto forms = support::control(*viewer, "PanelDecodeVirpass")->findChildren<QFormLayout*>();
    ASSERT_FALSE(forms.isEmpty());
    // A form layout knows the labels of its own fields alone and gives null for others, so the
    // search goes on to the next column; null at the end means that the field has no label in
    // either.
    const auto labelOf = [&forms, viewer](const char* field) -> QLabel* {
        for (QFormLayout* form : forms)
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(support::control(*viewer, field))))
                return label;
        return nullptr;
    };
    for (const auto& [field, label] : {std::pair{"MaskEditVpPosIni", "Posizione GPS di partenza"},
                                       std::pair{"MaskEditVpDestPiuDistante", "Posizione GPS piu distante"},
                                       std::pair{"MaskEditVpUltimaPos", "Posizione GPS rifornimento"}}) {
        QLabel* shown = labelOf(field);
        ASSERT_TRUE(shown) << field;
        EXPECT_EQ(shown->text(), QLatin1String(label));
    }
    viewer->hide();
}
