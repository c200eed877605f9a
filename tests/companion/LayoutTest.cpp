// The companion's window as a user sees it on a 1366x768 laptop screen, in each edition as it starts and with each
// work panel open.
#include "CompanionCovers.h"
#include "CompanionFixture.h"
#include "WindowLayout.h"

#include <gtest/gtest.h>

namespace {

struct Layout : support::CompanionFixture {};

}  // namespace

TEST_F(Layout, CompanionWindowOfEveryEditionFitsTheScreenWithEachPanelOpen) {
    const struct {
        const char* edition;
        QByteArray code;
        const char* argument;
    } editions[] = {{"Vireo", "1234", ""}, {"Tesk", "5286", ""}, {"Fluvexa", "1234", "FLUVEX"}};
    for (const auto& e : editions) {
        ts.tmp.write(QStringLiteral("vironline.ini"), "[Data]\r\nCodMac=" + e.code + "\r\n");
        auto& f = start(QLatin1String(e.argument));
        for (const char* panel : {"", "PanelInserimento", "PanelSblocco", "PanelGiacenze"}) {
            QWidget* p = *panel ? find(panel) : nullptr;
            if (p) p->show();
            const QStringList faults = support::layoutFaultsAtBothSizes(f, support::kCompanionCovers);
            EXPECT_TRUE(faults.isEmpty()) << e.edition << " " << panel << ":\n  "
                                          << faults.join(QStringLiteral("\n  ")).toStdString();
            if (p) p->hide();
        }
        f.hide();
    }
}
