// The companion's window as a user sees it on a 1366x768 laptop screen, in each edition as it starts and with each
// work panel open.
#include "CompanionCovers.h"
#include "CompanionFixture.h"
#include "WindowLayout.h"

#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Layout : support::CompanionFixture {};

}  // namespace

TEST_F(Layout, CompanionWindowOfEveryEditionFitsTheScreenWithEachPanelOpen) {
    // Each edition as the companion starts it: from the installation's code or from the FLUVEX argument. The logo
    // and the buttons only that edition shows or hides tell them apart.
    const struct Edition {
        const char* name;
        QByteArray code;
        const char* argument;
        const char* title;
        std::vector<const char*> shown, hidden;
    } editions[] = {
        {"Vireo", "3456", "", "", {"Image1", "GetButton", "ButtonSblocco"}, {"Image2", "Image3", "Bevel7"}},
        {"Tesk", "5286", "", "Tesk On Line", {"Image2", "GetButton"}, {"Image1", "Image3", "Bevel7"}},
        // The debug mode puts each caption's number in front of it.
        {"Vireo in the debug mode", "3456", "DEBUG", "", {"Image1", "GetButton", "ButtonSblocco"},
         {"Image2", "Image3", "Bevel7"}},
        {"Fluvexa by its code", "1234", "", "Fluvexa On Line", {"Image3"},
         {"Image1", "Image2", "Bevel1", "ButtonSblocco", "ButtonWebServer", "ButtonGiacenze", "GetButton"}},
        {"Fluvexa by its argument", "3456", "FLUVEX", "Fluvexa On Line", {"Image3"},
         {"Image1", "Image2", "Bevel1", "ButtonSblocco", "ButtonWebServer", "ButtonGiacenze", "GetButton"}},
    };
    for (const auto& e : editions) {
        SCOPED_TRACE(e.name);
        ts.tmp.write(QStringLiteral("vironline.ini"), "[Data]\r\nCodMac=" + e.code + "\r\n");
        writeInstallationCode(e.code);
        auto& f = start(QLatin1String(e.argument));
        support::showLaidOut(f);
        for (const char* name : e.shown) EXPECT_TRUE(find(name)->isVisible()) << name;
        for (const char* name : e.hidden) EXPECT_FALSE(find(name)->isVisible()) << name;
        if (*e.title) {
            EXPECT_EQ(f.windowTitle(), QLatin1String(e.title));
        }
        for (const char* panel : {"", "PanelInserimento", "PanelSblocco", "PanelGiacenze"}) {
            QWidget* p = *panel ? find(panel) : nullptr;
            if (p) p->show();
            const QStringList faults = support::layoutFaultsAtBothSizes(f, support::kCompanionCovers);
            EXPECT_TRUE(faults.isEmpty()) << e.name << " " << panel << ":\n  "
                                          << faults.join(QStringLiteral("\n  ")).toStdString();
            if (p) p->hide();
        }
        f.hide();
    }
}

// The window opens with its frame at the centre of the screen, and keeps its size: started alone, and started by the
// main program's button with the argument it may pass.
TEST_F(Layout, CompanionWindowOpensCentredAtItsFixedSize) {
    for (const char* argument : {"", "FLUVEX"}) {
        SCOPED_TRACE(argument);
        auto& f = create(QLatin1String(argument));
        f.show();
        f.formShow();
        support::showLaidOut(f);
        const QRect room = f.screen()->availableGeometry();
        const QRect frame = f.frameGeometry();
        EXPECT_LE((frame.center() - room.center()).manhattanLength(), 1)
            << "frame " << frame.width() << "x" << frame.height() << " at " << frame.x() << "," << frame.y();
        EXPECT_EQ(f.minimumSize(), f.maximumSize());
        f.hide();
    }
}
