// The card editor of the main window showing the desk's card: panels by kind, nothing stored by a showing, the
// calibration-table card's terminal, and the farthest position's address from the geocoding host set by hand.
#include "app/CardEditorPanel.h"
#include "app/windows/Windows.h"
#include "cards/CardBytes.h"
#include "tanks/TFormTerminal.h"

#include "HttpServer.h"
#include "RunningProgram.h"

#include <QtTest/QSignalSpy>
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
    EXPECT_EQ(desk.editImage[35], 150);  // the write-back of shown values is the field handlers' own step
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
