/*
 * Checks how the program starts and ends: windows are built in a fixed order from a list of specs,
 * each with a construct step and a create step, and are destroyed in reverse. Most tests take a
 * Program, some swapping steps in its own copy of the specs for ones that throw, count or request
 * the end, then call createWindows() or run(). Results are read back from createdWindows(),
 * windows(), the recorded dialog texts and the end request. The last test builds no windows and
 * looks at how the command line becomes the program argument.
 */
#include "app/AppContext.h"
#include "shell/ProgramPlatform.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/TFormReport.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using app::AppContext;

namespace {

// Tests pick specs by position in this list: 0 is FormComPort, 5 AboutBox, 10 FormManutenzioni, 23
// AboutPyrvox. Adding or moving a window means revising those numbers and the expected size of 24.
const QStringList kOrder = {
    "FormComPort",         "FormVirdeskHelp",     "FormAnagrafica",          "FormEditRifo",
    "FormConnessioni",     "AboutBox",            "FormEditLista",           "FormInternet",
    "FormReport",          "FormTerminal",        "FormManutenzioni",        "FormAbbinamento",
    "FormCisterne",        "FormEsterni",         "FormEditInfoVirpass",     "AboutBoxInternetConnect",
    "FormStoricoCisterne", "FormConvertiEsterni", "FormAspetta",             "FormInfo",
    "FormVireoCSV",        "FormGrigliaCisterne", "FormSMS",                 "AboutPyrvox",
};

QStringList namesOf(const QList<QWidget*>& windows) {
    QStringList names;
    for (QWidget* w : windows) names << w->objectName();
    return names;
}

// A working folder where this version has run before, so the start-up is a normal one.
struct KnownInstallation {
    explicit KnownInstallation(support::TestServices& s) {
        s.tmp.write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.15.05\r\n");
    }
};

// Member order matters: the settings file must be written before ctx is built, and ctx must be
// destroyed before the services it was given.
struct Program {
    support::TestServices services;
    KnownInstallation installed{services};
    AppContext ctx{services.services};
    std::vector<AppContext::WindowSpec> specs = AppContext::programWindows();
};

}  // namespace

TEST(Entry, CreatesTheWindowsInOrderMainWindowFirstAndAllHidden) {
    Program p;
    bool mainKnownInItsHandler = false;
    // Copied before the spec is overwritten, so the wrapper can still run the real handler.
    const auto mainCreate = p.specs[0].create;
    p.specs[0].create = [&](QWidget& w) {
        // Sampled inside the handler, because a look after createWindows() could not tell whether
        // the pointer was already set at this moment.
        mainKnownInItsHandler = p.ctx.windows().formComPort == &w;
        mainCreate(w);
    };
    ASSERT_TRUE(p.ctx.createWindows(p.specs));

    EXPECT_EQ(namesOf(p.ctx.createdWindows()), kOrder);
    EXPECT_TRUE(mainKnownInItsHandler);
    EXPECT_EQ(p.ctx.windows().formComPort, p.ctx.createdWindows().front());
    EXPECT_EQ(static_cast<QWidget*>(p.ctx.windows().aboutPyrvox), p.ctx.createdWindows().back());
    EXPECT_EQ(static_cast<QWidget*>(p.ctx.windows().formReport)->objectName(), "FormReport");
    for (QWidget* w : p.ctx.createdWindows()) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    // The main window's creation handler ran: the counters show their start value.
    EXPECT_EQ(p.ctx.windows().formComPort->statusPanelText(0), "Caratteri ricevuti: 0");
    EXPECT_EQ(p.ctx.windows().formComPort->statusPanelText(1), "Errori nel CK: 0");
    // createWindows() returns true even when a handler throws, so the empty dialog list is what
    // shows that none did.
    EXPECT_TRUE(p.services.dialogs.shown().isEmpty());
}

TEST(Entry, AFailingCreationHandlerIsShownAndTheOtherWindowsAreStillCreated) {
    for (int failing : {0, 3, 23}) {
        SCOPED_TRACE(failing);
        Program p;
        // The widget already exists when create runs, so a throw here loses only the handler's
        // work and the window stays in the list.
        p.specs[failing].create = [](QWidget&) { throw std::runtime_error("disco pieno"); };
        EXPECT_TRUE(p.ctx.createWindows(p.specs));
        EXPECT_EQ(namesOf(p.ctx.createdWindows()), kOrder);
        EXPECT_EQ(p.services.dialogs.texts(), QStringList{"disco pieno"});
    }
}

TEST(Entry, AFailingConstructorShowsBothBoxesAndEndsWithoutTheLoop) {
    Program p;
    // Throws before there is a widget, so creation stops with windows 0 to 4 and aboutBox stays
    // null.
    p.specs[5].construct = [](AppContext&) -> QWidget* { throw std::runtime_error("risorsa mancante"); };
    EXPECT_EQ(p.ctx.run(p.specs), 0);

    EXPECT_EQ(namesOf(p.ctx.createdWindows()), kOrder.mid(0, 5));
    EXPECT_EQ(p.services.dialogs.texts(),
              (QStringList{"Errore nell'esecuzione del programma:", "risorsa mancante"}));
    EXPECT_FALSE(p.ctx.windows().formComPort->isVisible());
    EXPECT_EQ(p.ctx.windows().aboutBox, nullptr);
}

TEST(Entry, AnEndRequestedDuringCreationLetsAllWindowsComeAndShowsTheMainWindowOnce) {
    Program p;
    int shown = 0;
    // Requested at the eleventh window, with thirteen still to come.
    p.specs[10].create = [&](QWidget&) { p.services.end.request(); };
    const auto mainConstruct = p.specs[0].construct;
    p.specs[0].construct = [&](AppContext& ctx) {
        QWidget* w = mainConstruct(ctx);
        struct ShowCounter : QObject {
            int& count;
            ShowCounter(QObject* parent, int& c) : QObject(parent), count(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                // Counts events because visibility read afterwards could not tell one show from
                // two.
                if (e->type() == QEvent::Show) ++count;
                return false;
            }
        };
        w->installEventFilter(new ShowCounter(w, shown));
        return w;
    };

    EXPECT_EQ(p.ctx.run(p.specs), 0);  // the loop starts and takes the request at once
    EXPECT_EQ(p.ctx.createdWindows().size(), 24);
    EXPECT_EQ(shown, 1);
}

TEST(Entry, WindowsGoInReverseOrderSoTheMainWindowIsDestroyedLast) {
    // Declared outside the block because the lambdas still append to it while Program is being
    // destroyed.
    QStringList destroyed;
    {
        Program p;
        ASSERT_TRUE(p.ctx.createWindows(p.specs));
        for (QWidget* w : p.ctx.createdWindows()) {
            const QString name = w->objectName();
            QObject::connect(w, &QObject::destroyed, [&destroyed, name] { destroyed << name; });
        }
    }
    QStringList reversed(kOrder.rbegin(), kOrder.rend());
    EXPECT_EQ(destroyed, reversed);
}

TEST(Entry, ClosingTheMainWindowEndsTheProgram) {
    Program p;
    ASSERT_TRUE(p.ctx.createWindows(p.specs));
    p.ctx.windows().formComPort->show();
    // Shows that the request comes from close() and not from creating or showing the window.
    EXPECT_FALSE(p.services.end.requested());
    p.ctx.windows().formComPort->close();
    EXPECT_TRUE(p.services.end.requested());
}

TEST(Entry, OnlyTheFirstArgumentIsTheProgramArgument) {
    support::TempWorkFolder tmp;
    const struct {
        QStringList arguments;
        // QString compares null and empty as equal, so the first case accepts either.
        QString expected;
    } cases[] = {
        {{"winvirfree"}, QString()},
        {{"winvirfree", "scarico"}, "scarico"},
        {{"winvirfree", "*TESK", "DEBUG"}, "*TESK"},
    };
    for (const auto& c : cases) {
        shell::ProgramPlatform platform(c.arguments);
        EXPECT_EQ(platform.services.programArgument, c.expected);
    }
}
