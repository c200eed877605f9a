// Every window of the program under the user's keys and the window system's close: Enter and Esc press exactly
// the buttons the window's design names, and nothing takes a window away past its close step.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "external/TFormAspetta.h"

#include "RunningProgram.h"
#include "WindowKeyChecks.h"
#include "WindowLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

TEST(WindowKeys, EveryWindowTakesEnterEscAndItsCloseAsDesigned) {
    // Keyed by object name, which is how the loop below finds a window's design. Fields left out
    // of an entry take KeyDesign's defaults, so a bare name is a window with nothing special. The
    // map sorts its keys, so the order of this list doesn't set the order of the checks.
    const std::map<QString, support::KeyDesign> designs = [] {
        std::map<QString, support::KeyDesign> m;
        for (const support::KeyDesign& d : std::initializer_list<support::KeyDesign>{
                 {"FormVirdeskHelp"},
                 {"FormAnagrafica"},
                 {"FormEditRifo", "", "BitBtnAnnullaModifiche"},
                 {"FormConnessioni"},
                 {"AboutBox", "OKButton"},
                 {"FormEditLista", "BitBtnAnnullaModifiche"},
                 {"FormInternet"},
                 {"FormReport"},
                 {"FormTerminal"},
                 {"FormManutenzioni", "", "BitBtnImportaManutenzioni"},
                 {"FormAbbinamento"},
                 {"FormCisterne"},
                 {"FormEsterni", "BitBtnEsci"},
                 {"FormEditInfoVirpass"},
                 {"AboutBoxInternetConnect"},
                 {"FormStoricoCisterne"},
                 {"FormConvertiEsterni"},
                 {"FormAspetta", "", "", false, false},
                 {"FormInfo"},
                 {"FormVireoCSV"},
                 {"FormGrigliaCisterne"},
                 {"FormSMS"},
                 {"AboutPyrvox", "OKButton"},
                 // Last: its close ends the program.
                 {"FormComPort", "", "", false},
             })
            m.emplace(QLatin1String(d.window), d);
        return m;
    }();

    support::RunningProgram p;
    p.start();
    QList<QWidget*> windows = p.ctx.createdWindows();
    // Moves the main window to the end and keeps the others in their order. Its close ends the
    // program, so checking it earlier would disturb the windows still to come.
    std::stable_partition(windows.begin(), windows.end(), [&](QWidget* w) { return w != &p.main(); });
    for (QWidget* w : windows) {
        const auto design = designs.find(w->objectName());
        // Must stop the test, because design->second below can't be read from end().
        ASSERT_NE(design, designs.end()) << "no key design for " << w->objectName().toStdString();
        // Handed to keyFaults so that it can bring the window up itself; TFormAspetta also goes
        // through its own showAndPaint() first.
        const auto show = [](QWidget& window) {
            if (auto* wait = qobject_cast<TFormAspetta*>(&window)) wait->showAndPaint();
            support::showLaidOut(window);
        };
        const QStringList faults = support::keyFaults(*w, design->second, show);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
        // Put away so that it isn't still open while the next window gets its keys.
        w->hide();
    }
    // The lookup above catches a window without a design; this count catches the reverse, a design
    // whose window was never created.
    EXPECT_EQ(windows.size(), static_cast<qsizetype>(designs.size()));
}
