// Every window as a user sees it on a 1366x768 laptop screen: shown, laid out for real, at the size it opens with
// and at its smallest size; every named control inside the screen, whole, uncovered and wide enough for its text.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "external/TFormAspetta.h"
#include "tanks/TFormInfo.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "MainWindowCovers.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// The window's frame, title bar included, at the centre of the screen's free area, within a pixel.
void expectCentred(const QWidget& window, const QString& what) {
    const QRect room = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    EXPECT_LE((frame.center() - room.center()).manhattanLength(), 1)
        << what.toStdString() << ": frame " << frame.width() << "x" << frame.height() << " at " << frame.x() << ","
        << frame.y() << ", centred it would be at " << (room.width() - frame.width()) / 2 << ","
        << (room.height() - frame.height()) / 2;
}

// How the border lets the user change the window, as the title bar's icons and the frame say.
enum class Border {
    Sizeable,            // every icon, resizable
    SizeableCloseOnly,   // the close icon only, resizable
    FixedCloseOnly,      // the close icon only, neither resized nor maximised
    Fixed,               // neither resized nor maximised
    MaximiseAndClose,    // no minimise icon
    None,                // no frame at all
};

void expectBorder(const QWidget& window, Border border, const QString& what) {
    SCOPED_TRACE(what.toStdString());
    const Qt::WindowFlags flags = window.windowFlags();
    const bool fixed = window.minimumSize() == window.maximumSize();
    // Without the customize hint a window system adds the icons it likes.
    const bool literal = flags.testFlag(Qt::CustomizeWindowHint);
    switch (border) {
    case Border::Sizeable:
        EXPECT_FALSE(fixed);
        break;
    case Border::SizeableCloseOnly:
    case Border::FixedCloseOnly:
        EXPECT_TRUE(literal);
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(fixed, border == Border::FixedCloseOnly);
        if (fixed) {
            EXPECT_EQ(window.size(), window.minimumSize());
        }
        break;
    case Border::Fixed:
        EXPECT_TRUE(fixed);
        break;
    case Border::MaximiseAndClose:
        EXPECT_TRUE(literal);
        EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint) && flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(fixed);
        break;
    case Border::None:
        EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
        break;
    }
}

}  // namespace

// Each window that its design centres opens centred on the screen each time it is shown, and each window opens with
// the border and the title bar icons its design gives it.
TEST(Layout, WindowsOpenCentredWithTheBorderOfTheirDesign) {
    using Open = std::function<void(support::RunningProgram&, QWidget&)>;
    const Open show = [](support::RunningProgram&, QWidget& w) { w.show(); };
    const struct Window {
        const char* name;
        Border border;
        Open open;
        bool centred = true;
    } windows[] = {
        {"AboutBox", Border::FixedCloseOnly, show},
        {"AboutPyrvox", Border::FixedCloseOnly, show},
        {"AboutBoxInternetConnect", Border::FixedCloseOnly, show},
        {"FormSMS", Border::FixedCloseOnly, show},
        {"FormVirdeskHelp", Border::Sizeable, show},
        {"FormAnagrafica", Border::SizeableCloseOnly, show},
        {"FormEditLista", Border::SizeableCloseOnly, show},
        {"FormEditRifo", Border::FixedCloseOnly, show},
        {"FormManutenzioni", Border::FixedCloseOnly, show},
        {"FormEsterni", Border::FixedCloseOnly, show},
        {"FormConvertiEsterni", Border::Sizeable, show},
        {"FormInfo", Border::Sizeable, show},
        {"FormTerminal", Border::Fixed, show, false},
        {"FormAspetta", Border::None,
         [](support::RunningProgram&, QWidget& w) { static_cast<TFormAspetta&>(w).showAndPaint(); }},
        // Opened maximised: the user's restore brings it to the centre, also after it was closed maximised.
        {"FormReport", Border::MaximiseAndClose,
         [](support::RunningProgram&, QWidget& w) {
             for (int round = 0; round < 2; ++round) {
                 if (round) w.hide();
                 w.showMaximized();
                 support::showLaidOut(w);
                 EXPECT_TRUE(w.isMaximized());
             }
             w.showNormal();
             EXPECT_LT(w.width(), w.screen()->availableGeometry().width());
         }},
    };
    support::RunningProgram p;
    p.start();
    for (const Window& c : windows) {
        QWidget* w = nullptr;
        for (QWidget* created : p.ctx.createdWindows())
            if (created->objectName() == QLatin1String(c.name)) w = created;
        ASSERT_TRUE(w) << c.name;
        for (int showing = 1; showing <= 2; ++showing) {
            const QString what = QStringLiteral("%1, showing %2").arg(QLatin1String(c.name)).arg(showing);
            c.open(p, *w);
            support::showLaidOut(*w);
            ASSERT_TRUE(w->isVisible()) << what.toStdString();
            if (c.centred) expectCentred(*w, what);
            expectBorder(*w, c.border, what);
            // Moved away by the user and closed: the next showing is centred again.
            w->move(0, 0);
            w->hide();
        }
    }
}

// The windows that a start shows by itself: the about box of a locked start, and the register's notice of the
// one-delivery start.
TEST(Layout, WindowsAStartShowsOpenCentred) {
    {
        support::RunningProgram p;
        p.t.tmp.write(QStringLiteral("vireo.sec"), "abc\r\n");
        p.start();
        support::showLaidOut(p.main());
        QWidget& about = *p.ctx.windows().aboutBox;
        ASSERT_TRUE(about.isVisible());
        support::showLaidOut(about);
        expectCentred(about, QStringLiteral("locked about box"));
    }
    {
        support::RunningProgram p{QStringLiteral("STORCIST")};
        p.start();
        support::showLaidOut(p.main());
        QWidget& notice = *p.ctx.windows().formInfo;
        ASSERT_TRUE(notice.isVisible());
        support::showLaidOut(notice);
        expectCentred(notice, QStringLiteral("register notice"));
    }
}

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
    // Each edition started as an installation starts it: its argument on the command line, or its name in
    // hardware.txt; the logo, the cloud panel and the buttons only that edition shows or hides tell them apart.
    const struct Edition {
        const char* name;
        const char* argument;
        QByteArray hardware;  // hardware.txt, none when empty
        bool cloud;           // the cloud panel, with the account activation on a first start
        std::vector<const char*> shown, hidden;
        const char* noImage = "";  // the edition's name where its logo would stand, when it shows
    } editions[] = {
        {"Vireo", "", {}, false, {"Vireo"}, {"Tesk", "NoImage", "PanelZuBoX", "SpeedButtonOrsaPumpsDownload"}},
        {"Tesk", "TESK", {}, false, {"Tesk"}, {"Vireo", "NoImage", "PanelZuBoX"}},
        {"ZUBOX", "ZUBOX", {}, true, {"PanelZuBoX"},
         {"Vireo", "Tesk", "NoImage", "SpeedButtonKDXinfo", "PanelOrsaPumps", "SpeedButtonManutenzioni"}},
        {"ZUBOX KDX", "KDX", {}, true, {"PanelZuBoX", "SpeedButtonKDXinfo"}, {"Vireo", "Tesk", "PanelOrsaPumps"}},
        {"TARN TQ55", "TQ55", {}, false, {"PanelZuBoX", "PanelOrsaPumps", "ImagePanelOrsa"},
         {"Vireo", "ImageFluvexa", "SpeedButtonVeveInfo", "SpeedButtonTelegram", "PanelAttivaZuBox"}},
        {"FLUVEXA", "FLUVEX", {}, false, {"PanelZuBoX", "ImageFluvexa", "SpeedButtonVeveInfo"},
         {"Vireo", "ImagePanelOrsa", "PanelAttivaZuBox"}},
        {"unnamed", "", "ZUBOX ORSA PUMPS", false, {"NoImage"}, {"Vireo", "Tesk", "PanelZuBoX"}, "ZUBOX ORSA PUMPS"},
        // An argument that names no edition keeps the edition of the settings, laid out as a named one.
        {"Vireo with another argument", "FOO", {}, false, {"NoImage"}, {"Vireo", "Tesk", "PanelZuBoX"}, "Vireo"},
    };
    // A new installation before its cloud account is activated (no account key), after it, and with the proxy
    // fields uncovered.
    const struct State {
        const char* name;
        QByteArray settings;  // in section Data, besides the version
        bool activated;
        bool proxyRows;
    } states[] = {
        {"first start", "", false, false},
        {"first start, proxy rows shown", "ProxyAuto=0\r\n", false, true},
        {"activated", "AutKey=KEY1\r\n", true, false},
    };
    for (const Edition& e : editions) {
        for (const State& st : states) {
            const QString what = QStringLiteral("%1, %2").arg(QLatin1String(e.name), QLatin1String(st.name));
            SCOPED_TRACE(what.toStdString());
            peers::FakeOnlineService service;
            ASSERT_TRUE(service.listen());
            service.setSeeds({'z', 'b', 'w'});
            peers::FakeCloudBox box{service};
            box.setAuthKey(QStringLiteral("KEY1"));
            box.serveHostDiscovery(box.hostZubox().toLatin1());
            box.setReply(QStringLiteral("10203"), "10203\nPPU;0\nDPU;0\n");
            box.setReply(QStringLiteral("12007"), "12007\n");
            support::RunningProgram p{QLatin1String(e.argument)};
            if (!e.hardware.isEmpty()) p.t.tmp.write(QStringLiteral("hardware.txt"), e.hardware);
            const QByteArray host = service.host().toLatin1();
            // Section Data holds the version and the state's keys only; the online hosts are the fake's.
            p.start(st.settings + "[Hosts]\r\nOnlineService=" + host + "\r\nMakerWeb=" + host + "\r\nCloudBox=" + host +
                    "\r\n[Online]\r\nSeeds=zbw\r\n");
            support::showLaidOut(p.main());
            for (const char* name : e.shown) EXPECT_TRUE(p.find(name)->isVisible()) << name;
            for (const char* name : e.hidden) EXPECT_FALSE(p.find(name)->isVisible()) << name;
            if (*e.noImage) {
                EXPECT_EQ(p.find<QLabel>("NoImage")->text(), QLatin1String(e.noImage));
            }
            if (e.cloud) {
                EXPECT_EQ(p.find("PanelAttivaZuBox")->isVisible(), !st.activated);
                EXPECT_EQ(p.find("EditUserZubox")->isVisible(), !st.activated);
            }
            if (p.find("PanelZuBoX")->isVisible()) {
                EXPECT_EQ(p.find("PanelNascondiProxy")->isVisible(), !st.proxyRows);
            }
            expectWhole(p.main(), what);
            // Maximised on the screen's work area.
            p.main().show();
            p.main().resize(support::kWorkArea);
            support::showLaidOut(p.main());
            const QStringList faults = support::layoutFaults(p.main(), support::kMainWindowCovers);
            EXPECT_TRUE(faults.isEmpty()) << "maximised:\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
            p.main().hide();
        }
    }
}

// The debug mode puts each text's number in front of it: the window still fits the screen, whole.
TEST(Layout, MainWindowInTheDebugModeFitsTheScreen) {
    for (const char* argument : {"DEBUG", "*ZUBOX"}) {
        SCOPED_TRACE(argument);
        support::RunningProgram p{QLatin1String(argument)};
        p.start();
        ASSERT_EQ(p.ctx.services().programArgument, "DEBUG");
        expectWhole(p.main(), QLatin1String(argument));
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

// The windows a start mode shows by itself, and those only an edition or a mode of the tool fills: every control
// with the room it needs and a way in from the keyboard.
TEST(Layout, WindowsOfEachStartModeAndEditionGiveEveryControlItsRoom) {
    // "locked": a start with vireo.sec, its about box asking for the password.
    for (const char* argument : {"ZU-LEVEL", "STORCIST", "VIRDESKTOP", "ZUBOX", "locked"}) {
        SCOPED_TRACE(argument);
        const bool locked = QLatin1String(argument) == QLatin1String("locked");
        support::RunningProgram p{locked ? QString() : QLatin1String(argument)};
        if (locked) p.t.tmp.write(QStringLiteral("vireo.sec"), "abc\r\n");
        p.start();
        support::showLaidOut(p.main());
        // The cloud-box edition's tank window, with its calibration table button.
        if (QLatin1String(argument) == QLatin1String("ZUBOX")) p.ctx.windows().formCisterne->show();
        for (QWidget* w : p.ctx.createdWindows()) {
            if (!w->isVisible()) continue;
            // A maximised window takes the screen's work area; the window manager sees to that, not the window.
            if (w->isMaximized()) w->showNormal();
            expectWhole(*w, QLatin1String(argument) + QLatin1Char(' ') + w->objectName());
        }
    }
    // The device terminal as the tank window's table editor and as the gauge tool.
    support::RunningProgram p;
    p.start();
    QWidget& terminal = *p.ctx.windows().formTerminal;
    for (int caption : {1463, 1464}) {
        terminal.setWindowTitle(p.ctx.messages().text(caption));
        expectWhole(terminal, terminal.windowTitle());
    }
}
