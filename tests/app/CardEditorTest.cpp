// The card editor of the main window: showing the desk's card (panels by kind, no store handler run, the shown
// values written back, the calibration-table card's terminal, the farthest position's address from the geocoding
// host set by hand) and the user's edits stored into the edited card.
#include "app/CardEditorPanel.h"
#include "app/windows/Windows.h"
#include "cards/CardBytes.h"
#include "tanks/TFormTerminal.h"

#include "HttpServer.h"
#include "RunningProgram.h"

#include <QtCore/QFile>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

bool shownOnDesk(support::RunningProgram& p, const char* name) { return !p.find(name)->isHidden(); }

}  // namespace

TEST(CardEditor, ProgrammingCardPanelsFollowTheCustomerCode) {
    support::RunningProgram p;
    p.start();
    const struct {
        int customerHi;
        bool prog, covers, disabling;
    } cases[] = {{85, true, false, false}, {60, true, true, true}, {10, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customerHi);
        cards::CardDesk& desk = p.ctx.cardDesk();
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
    QSignalSpy edits(number, &QLineEdit::textChanged);
    QSignalSpy kinds(kind, &QComboBox::currentIndexChanged);
    p.main().cardEditor().fillCardEditor();
    EXPECT_EQ(number->text(), QStringLiteral("350"));
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(kinds.count(), 0);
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
    ASSERT_TRUE(terminal);
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_EQ(terminal->windowTitle(), p.ctx.messages().text(1463));
    terminal->hide();
}

TEST(CardEditor, FarthestPositionIsLookedUpOnTheGeocodingHostSetByHand) {
    peers::HttpServer service;
    ASSERT_TRUE(service.listen());
    service.setHandler([](const peers::HttpServer::Request&) {
        peers::HttpServer::Response r;
        r.contentType = "application/json";
        r.body = R"({"display_name":"Via X 1"})";
        return r;
    });
    support::RunningProgram p;
    p.start("\r\n[Hosts]\r\nGeocoding=" + service.baseUrl().toUtf8() + "\r\n");
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage[36] = 5;
    cards::bytes::putBe32(desk.readImage.data() + 172, 45500000);
    cards::bytes::putBe32(desk.readImage.data() + 176, 9100000);
    desk.takeReadIntoEdit();
    p.main().cardEditor().fillCardEditor();
    p.main().cardEditor().fillCardEditor();
    auto* farthest = p.find<QLineEdit>("MaskEditVpDestPiuDistante");
    EXPECT_EQ(farthest->text(), QStringLiteral("45.5,9.1"));
    EXPECT_EQ(farthest->toolTip(), QStringLiteral("\"Via X 1\""));
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_TRUE(shownOnDesk(p, "PanelVirpassPar"));

    // Another card whose position the service cannot name.
    service.setHandler([](const peers::HttpServer::Request&) { return peers::HttpServer::Response{}; });
    cards::bytes::putBe32(desk.readImage.data() + 172, 44000000);
    desk.takeReadIntoEdit();
    p.main().cardEditor().fillCardEditor();
    EXPECT_EQ(farthest->text(), QStringLiteral("Posizione piu' lontana dalla partenza"));
    EXPECT_EQ(service.requests().size(), 2);
}

namespace {

// A vehicle card on a desk that may write, shown.
void showVehicleCard(support::RunningProgram& p, std::uint8_t functionBits = 0) {
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.readImage = {};
    desk.readImage[36] = 1;
    desk.readImage[37] = functionBits;
    desk.takeReadIntoEdit();
    desk.writeEnabled = true;
    p.main().cardEditor().fillCardEditor();
}

void type(support::RunningProgram& p, const char* field, const QString& keys) {
    auto* e = p.find<QLineEdit>(field);
    e->selectAll();
    QTest::keyClicks(e, keys);
}

}  // namespace

TEST(CardEditor, TypedFieldsStoreThroughTheirMasks) {
    support::RunningProgram p;
    p.start();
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
        showVehicleCard(p);
        p.find<QLineEdit>("MaskEditCodiceMacchinaWrite")->setReadOnly(false);
        type(p, c.field, QLatin1String(c.keys));
        const auto& image = p.ctx.cardDesk().editImage;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + c.at), int(c.bytes.size())), c.bytes);
    }

    // A consumption the byte cannot hold stops at the digit that would overflow it.
    showVehicleCard(p);
    type(p, "MaskEditConsumoDaWrite", QStringLiteral("25.6"));
    EXPECT_EQ(p.ctx.cardDesk().editImage[46], 250);
    EXPECT_EQ(p.find<QLineEdit>("MaskEditConsumoDaWrite")->displayText(), QStringLiteral("25. "));
}

TEST(CardEditor, FunctionTicksKindChoiceAndTheLimitClick) {
    support::RunningProgram p;
    p.start();
    showVehicleCard(p, 0x10);  // hours
    auto* functions = p.find<QListWidget>("CheckListBoxFunzioniWrite");
    functions->item(0)->setCheckState(Qt::Checked);  // the user ticks km
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x00);
    EXPECT_EQ(functions->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(functions->item(1)->checkState(), Qt::Unchecked);
    functions->item(3)->setCheckState(Qt::Checked);
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x06);
    type(p, "MaskEditLitriMaxWrite", QStringLiteral("80"));
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x00);

    showVehicleCard(p);
    QTest::mouseClick(p.find<QLineEdit>("MaskEditLimitaWrite"), Qt::LeftButton);
    EXPECT_EQ(p.ctx.cardDesk().editImage[37], 0x02);
    EXPECT_TRUE(p.find<QLineEdit>("MaskEditLimitaWrite")->hasSelectedText());

    // "Programma": kind 9, card number and number 1, no driver card required; the panels follow.
    showVehicleCard(p, 0x20);
    p.ctx.cardDesk().editImage[32] = 85;
    auto* kind = p.find<QComboBox>("ComboBoxTipoCartaWrite");
    kind->setCurrentIndex(2);
    emit kind->activated(2);
    const auto& image = p.ctx.cardDesk().editImage;
    EXPECT_EQ(image[36], 9);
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
    type(p, "MaskEditPresPeriodoWrite", QStringLiteral("25001"));
    // Each key stores: "2500" went in, the fifth digit was refused.
    const auto& image = p.ctx.cardDesk().editImage;
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + 49), 3), QByteArray::fromHex("190000"));
    ASSERT_FALSE(p.t.dialogs.shown().isEmpty());
    EXPECT_EQ(p.t.dialogs.shown().last().text, QStringLiteral("PREPeriod INPUT ERROR! MAX:25000"));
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
    pumps->item(9)->setCheckState(Qt::Checked);
    EXPECT_EQ(desk.editImage[40], 0x02);
    EXPECT_EQ(desk.editImage[52], 100);
    EXPECT_EQ(pumps->item(99)->checkState(), Qt::Checked);
    pumps->item(99)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(desk.editImage[40], 0);
    EXPECT_EQ(desk.editImage[52], 0);
    EXPECT_EQ(pumps->item(9)->checkState(), Qt::Unchecked);
}

TEST(CardEditor, QrPassStartsTheProgramOfTheFolderWithTheCardsText) {
    support::RunningProgram p;
    // The QR program, under a name in another case: it records its one argument.
    p.t.tmp.write(QStringLiteral("qrbadge.exe"), "#!/bin/sh\nprintf '%s' \"$1\" > qr-argument.txt\n");
    QFile::setPermissions(p.t.tmp.path() + QStringLiteral("/qrbadge.exe"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    p.start();
    EXPECT_FALSE(p.find("ButtonQRcode")->isHidden());
    cards::CardDesk& desk = p.ctx.cardDesk();
    desk.editImage[767] = 'B';
    p.ctx.state().userLevel = QStringLiteral("USER");
    p.click("ButtonQRcode");
    EXPECT_EQ(desk.editImage[767], 'A');
    EXPECT_FALSE(p.t.tmp.exists(QStringLiteral("qr-argument.txt")));

    p.ctx.state().userLevel = QStringLiteral("ADMIN");
    p.click("ButtonQRcode");
    ASSERT_TRUE(p.t.tmp.exists(QStringLiteral("qr-argument.txt")));
    const QByteArray argument = p.t.tmp.read(QStringLiteral("qr-argument.txt"));
    EXPECT_TRUE(argument.startsWith("\"https://" + p.ctx.hosts().cloud.toUtf8() + "/webapp?QRI=")) << argument.constData();
    EXPECT_TRUE(argument.endsWith(QByteArray(66, '0') + '"')) << argument.constData();

    // Without the program: a beep and message 119.
    QFile::remove(p.t.tmp.path() + QStringLiteral("/qrbadge.exe"));
    p.t.dialogs.clear();
    p.click("ButtonQRcode");
    ASSERT_FALSE(p.t.dialogs.shown().isEmpty());
    EXPECT_EQ(p.t.dialogs.shown().last().text, p.ctx.messages().text(119));
}
