// Every window as a user sees it on a 1366x768 laptop screen: shown, laid out for real, at the size it opens with
// and at its smallest size; every named control inside the screen, whole, uncovered and wide enough for its text.
#include "app/AppContext.h"
#include "app/TFormComPort.h"

#include "MainWindowCovers.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtTest/QTest>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

namespace {

void expectWhole(QWidget& window, const QString& what) {
    const QStringList faults = support::layoutFaultsAtBothSizes(window, support::kMainWindowCovers);
    EXPECT_TRUE(faults.isEmpty()) << what.toStdString() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
    window.hide();
}

// A click of the user on the middle of a list item: it reaches whatever control lies there on top.
void clickWhereShown(QWidget& window, QListWidget& list, int row) {
    const QPoint at = list.viewport()->mapTo(&window, list.visualItemRect(list.item(row)).center());
    QWidget* top = window.childAt(at);
    ASSERT_TRUE(top) << "nothing shows at " << at.x() << "," << at.y();
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&window, at));
}

}  // namespace

TEST(Layout, LanguageUnitAndConsumptionAreChosenByClickingWhereTheyShow) {
    support::RunningProgram p;
    p.start();
    support::showLaidOut(p.main());
    p.click("SpeedButtonLingua");
    support::showLaidOut(p.main());

    clickWhereShown(p.main(), *p.find<QListWidget>("ListBoxLitri100"), 1);
    EXPECT_TRUE(p.ctx.settings().litri100km);
    EXPECT_FALSE(p.t.end.requested());

    clickWhereShown(p.main(), *p.find<QListWidget>("ListBoxUnit"), 3);
    EXPECT_EQ(p.ctx.settings().unit, "Pint  ");
    EXPECT_EQ(p.ctx.settings().uniChilom, "Miles     ");
    EXPECT_TRUE(p.t.end.requested());

    clickWhereShown(p.main(), *p.find<QListWidget>("ListBoxLingua"), 0);
    EXPECT_EQ(p.t.tmp.read(QStringLiteral("linguadef.txt")), p.t.tmp.read(QStringLiteral("italiano.lin")));
}

TEST(Layout, MainWindowOfEveryEditionFitsTheScreen) {
    const struct {
        const char* edition;
        const char* argument;
        QByteArray settings;
    } editions[] = {
        {"Vireo", "", ""},
        {"Tesk", "TESK", ""},
        {"ZUBOX", "ZUBOX", ""},
        {"ZUBOX KDX", "KDX", ""},
        {"TARN TQ55", "TQ55", ""},
        {"FLUVEXA", "FLUVEX", ""},
        {"another edition", "", "hd=Teskold\r\n"},
    };
    for (const auto& e : editions) {
        support::RunningProgram p;
        p.t.services.programArgument = QLatin1String(e.argument);
        p.start(e.settings);
        expectWhole(p.main(), QLatin1String(e.edition));
    }
}

TEST(Layout, MainWindowWithEachWorkPanelOpenFitsTheScreen) {
    support::RunningProgram p;
    p.start();
    for (const char* panel : {"PanelGiacenze", "PanelLimita", "PanelSblocco", "PanelInserimento", "PanelStorico",
                              "PanelVirdesk"}) {
        QWidget* w = p.find(panel);
        w->show();
        expectWhole(p.main(), QLatin1String(panel));
        w->hide();
    }
    p.click("SpeedButtonLingua");
    expectWhole(p.main(), QStringLiteral("language lists"));
}

TEST(Layout, EveryOtherWindowFitsTheScreen) {
    support::RunningProgram p;
    p.start();
    const QStringList neverShown = {QStringLiteral("FormVireoCSV"), QStringLiteral("FormGrigliaCisterne"),
                                    QStringLiteral("FormComPort")};
    for (QWidget* w : p.ctx.createdWindows()) {
        if (neverShown.contains(w->objectName())) continue;
        expectWhole(*w, w->objectName());
    }
}

TEST(Layout, CardDeskWithEachCardPageAndItsPanelsFitsTheScreen) {
    support::RunningProgram p;
    p.start();
    p.find("PanelVirdesk")->show();
    const char* const pages[] = {"PanelAutomezzi", "PanelAutisti", "PanelScaricoDati", "PanelProg800",
                                 "PanelPreselezione"};
    for (const char* page : pages) {
        for (const char* other : pages) p.find(other)->setVisible(QLatin1String(other) == QLatin1String(page));
        expectWhole(p.main(), QLatin1String(page));
    }
    // The programming card's calibration and disabled cards' panels, and the notice of a card transfer.
    for (const char* other : pages) p.find(other)->setVisible(QLatin1String(other) == QLatin1String("PanelProg800"));
    for (const char* inside : {"PanelCalcolaImp", "PanelDisabilitaAutomezzi", "PanelLetturaCarta"}) {
        p.find(inside)->show();
        expectWhole(p.main(), QStringLiteral("PanelProg800 with ") + QLatin1String(inside));
        p.find(inside)->hide();
    }
}
