// Every way the main program opens a web address in the browser, with a user and password in the host it takes the
// address from: the browser's command line (which any account reads in the process list) holds no part of them.
#include "app/windows/TAboutBox.h"
#include "app/windows/Windows.h"
#include "reports/TFormEditInfoVirpass.h"

#include "RunningProgram.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

#include <functional>

#include <gtest/gtest.h>

namespace {

// A host entry: the user "U5er" and a password starting "S3" before the host, in the shapes a settings file may hold.
const char* const kHostShapes[] = {
    "U5er:S3cr@h.example",   "U5er@h.example",          "U5er:S3/cr@h.example",
    "U5er:S3?cr@h.example",  "U5er:S3#cr@h.example",    "U5er:S3cr@h.example:8080",
};

struct OpenerPath {
    const char* name;
    // The settings lines that put `host` where this path takes its address from.
    std::function<QByteArray(const QByteArray& host)> settings;
    std::function<void(support::RunningProgram&)> open;
};

const OpenerPath kPaths[] = {
    {"cloud box registration (10200)",
     [](const QByteArray& h) { return "HostZubox=http://" + h + "/servlet/\r\n"; },
     [](support::RunningProgram& p) { QTest::mouseClick(p.find("acURLLabelRegistraZubox"), Qt::LeftButton); }},
    {"cloud box codes (10201)",
     [](const QByteArray& h) { return "HostZubox=http://" + h + "/servlet/\r\n"; },
     [](support::RunningProgram& p) { QTest::mouseClick(p.find("acURLLabelRecuperoCodici"), Qt::LeftButton); }},
    {"cloud box portal with the key (10202)",
     [](const QByteArray& h) { return "AutKey=K3yZ\r\nHostZubox=http://" + h + "/servlet/\r\n"; },
     [](support::RunningProgram& p) { QTest::mouseDClick(p.find("ImageLogoZuBoX"), Qt::LeftButton); }},
    {"pass device's map", [](const QByteArray& h) { return "[Hosts]\r\nOnlineService=" + h + "\r\n"; },
     [](support::RunningProgram& p) { p.click("SpeedButton2"); }},
    {"pass record viewer's map", [](const QByteArray& h) { return "[Hosts]\r\nOnlineService=" + h + "\r\n"; },
     [](support::RunningProgram& p) {
         TFormEditInfoVirpass& viewer = *p.ctx.windows().formEditInfoVirpass;
         viewer.showFields({{QStringLiteral("MaskEditVpPosIni"), QStringLiteral("45.1,9.2")}});
         support::control<QAbstractButton>(viewer, "ButtonVpVisualizzaPartenza")->click();
     }},
    {"remote help", [](const QByteArray& h) { return "[Hosts]\r\nOnlineService=" + h + "\r\n"; },
     [](support::RunningProgram& p) { support::control<QPushButton>(*p.ctx.windows().aboutBox, "Button1")->click(); }},
    {"edition's manual", [](const QByteArray& h) { return "[Hosts]\r\nMakerWeb=" + h + "\r\n"; },
     [](support::RunningProgram& p) { QTest::mouseClick(p.find("ImageFluvexa"), Qt::LeftButton); }},
};

}  // namespace

TEST(BrowserAddresses, NoUserPasswordOrKeyOnTheBrowsersCommandLine) {
    for (const OpenerPath& path : kPaths)
        for (const char* shape : kHostShapes) {
            SCOPED_TRACE(std::string(path.name) + ", " + shape);
            support::RunningProgram p;
            p.start(path.settings(shape));
            p.t.urls.opened.clear();
            path.open(p);
            ASSERT_EQ(p.t.urls.opened.size(), 1) << qPrintable(p.t.dialogs.texts().join('\n'));
            const QString line = p.t.urls.opened[0];
            for (const char* secret : {"U5er", "S3", "K3yZ"})
                EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
            EXPECT_TRUE(support::RecordingUrlOpener::isPrivatePage(line)) << line.toStdString();
            // The browser still goes to the address, user and password with it (the map page's address escapes '#').
            EXPECT_TRUE(p.t.urls.reached().value(0).contains(QLatin1String("://U5er"))) << p.t.urls.reached().value(0).toStdString();
        }
}
