// Web access: the e-mail address on record, its registration, and the browser login with the day token.
#include "CompanionFixture.h"
#include "Printing.h"

#include "companion/WebLogin.h"

using support::CompanionFixture;
using Fake = peers::FakeOnlineService;

namespace {

struct Web : CompanionFixture {
    QByteArray rema;
    void SetUp() override {
        CompanionFixture::SetUp();
        service.setPage("/vol/cli.asp", [this](const Fake::Call& c) -> QByteArray {
            return c.query("cmd") == "REMA" ? rema : QByteArray("*VR*1");
        });
        writeSettings();
    }
    QList<Fake::Call> wema() {
        QList<Fake::Call> out;
        for (const auto& c : service.callsTo("/vol/cli.asp"))
            if (c.query("cmd") == "WEMA") out << c;
        return out;
    }
    QString logText() { return QString::fromLatin1(ts.tmp.read("VIREO.LOG")); }
    // The login address the Tesk logo opens, started over `settings` as vironline.ini with its stored code kept.
    QString loginWith(const QByteArray& settings) {
        ts.tmp.write(QStringLiteral("vironline.ini"), settings);
        keepStoredCode();
        start();
        form->image1DblClick();
        return ts.urls.reached().value(0);
    }
    QString expectedUrl(const QString& pair = "LCID=1040") {
        // 13 December, code 1234, the default multiplier.
        return "http://" + hosts[0] + "/vol/loginUtente.asp?token=" + QString::number(1234 * 13 * 7) +
               "&modo=TOKEN&" + pair;
    }
};

}  // namespace

TEST_F(Web, AddressOnRecordGoesStraightToTheBrowser) {
    start();
    ts.dialogs.clear();
    rema = "0,a@b.example";
    click("ButtonWebServer");
    EXPECT_EQ(ts.urls.reached(), QStringList({expectedUrl()}));
    // The token never stands on the browser's command line: a page only this account reads forwards to it.
    ASSERT_EQ(ts.urls.opened.size(), 1);
    EXPECT_FALSE(ts.urls.opened[0].contains("token"));
    EXPECT_TRUE(support::RecordingUrlOpener::isPrivatePage(ts.urls.opened[0])) << ts.urls.opened[0].toStdString();
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(84)}));
    EXPECT_TRUE(wema().isEmpty());
    EXPECT_TRUE(logText().contains("[00]")) << logText().toStdString();
    EXPECT_TRUE(find<QWidget>("ButtonWebServer")->isEnabled());
}

TEST_F(Web, RegistrationQuestionAndAddressCheck) {
    start();
    rema = "0,";
    ts.dialogs.clear();
    ts.dialogs.answer(platform::Dialogs::No);
    click("ButtonWebServer");
    EXPECT_TRUE(ts.urls.opened.isEmpty());
    EXPECT_EQ(ts.dialogs.shown().size(), 1);
    EXPECT_EQ(ts.dialogs.shown()[0].caption, "Registrazione e-mail");

    ts.dialogs.clear();
    ts.dialogs.answer(platform::Dialogs::Yes);
    ts.dialogs.type("bad");
    click("ButtonWebServer");
    EXPECT_TRUE(ts.urls.opened.isEmpty());
    EXPECT_TRUE(wema().isEmpty());
    EXPECT_EQ(ts.dialogs.texts().last(), form->messages().text(75));
    EXPECT_TRUE(logText().contains("[05]")) << logText().toStdString();

    ts.dialogs.clear();
    ts.dialogs.answer(platform::Dialogs::Yes);
    ts.dialogs.type("x.y@srv.example");
    click("ButtonWebServer");
    ASSERT_EQ(wema().size(), 1);
    EXPECT_EQ(wema()[0].query("cm"), "1234");
    EXPECT_EQ(wema()[0].query("dest"), "x.y");
    EXPECT_EQ(wema()[0].query("dom"), "srv.example");
    EXPECT_TRUE(logText().contains("[04]")) << logText().toStdString();
    EXPECT_TRUE(logText().contains(form->messages().text(83)));
    EXPECT_EQ(ts.urls.reached(), QStringList({expectedUrl()}));
}

TEST_F(Web, DayTokenAndLanguagePair) {
    companion::BuiltInCodes codes;
    using companion::WebLogin;
    EXPECT_EQ(WebLogin::dayToken("1234", 5, codes), WebLogin::dayToken("1234", 5, codes));
    EXPECT_NE(WebLogin::dayToken("1234", 5, codes), WebLogin::dayToken("1234", 6, codes));
    EXPECT_EQ(WebLogin::dayToken("abcd", 2, codes), codes.tokenFallbackCode * 2 * codes.tokenMultiplier);
    // A code, or settings, whose token would pass what 64 bits hold count as no number, never another token.
    EXPECT_EQ(WebLogin::dayToken("922337203685477580", 31, codes), codes.tokenFallbackCode * 31 * codes.tokenMultiplier);
    EXPECT_EQ(WebLogin::dayToken("-922337203685477580", 31, codes), codes.tokenFallbackCode * 31 * codes.tokenMultiplier);
    companion::BuiltInCodes huge;
    huge.tokenFallbackCode = 922337203685477580;
    EXPECT_EQ(WebLogin::dayToken("1234", 31, huge), 1234 * 31 * huge.tokenMultiplier);
    huge.tokenMultiplier = 922337203685477580;
    EXPECT_EQ(WebLogin::dayToken("1234", 31, huge), codes.tokenFallbackCode * 31 * codes.tokenMultiplier);
    // A month change alone keeps the token: only the day of the month counts.
    ts.clock.set(QDateTime(QDate(2025, 1, 13), QTime(9, 0)));
    ts.tmp.write("linguadefvol.txt", "00001-LCID=1033\r\n");
    start();
    form->image1DblClick();
    EXPECT_EQ(ts.urls.reached(), QStringList({expectedUrl("LCID=1033")}));
    EXPECT_TRUE(WebLogin::isEmailAddress("nome@server.it"));
    EXPECT_FALSE(WebLogin::isEmailAddress("nome.server.it"));
}

// The day token's multiplier is a value shared with the service: an installation sets it in vironline.ini.
TEST_F(Web, TheTokenMultiplierSetInTheSettingsFileIsTheOneSent) {
    writeSettings("TokenMoltiplicatore=3\r\n");
    start();
    rema = "0,a@b.example";
    click("ButtonWebServer");
    EXPECT_EQ(ts.urls.reached(), QStringList({"http://" + hosts[0] + "/vol/loginUtente.asp?token=" +
                                           QString::number(1234 * 13 * 3) + "&modo=TOKEN&LCID=1040"}));
}

// Without a customer code that is a number, the token is made of the fallback code the installation sets.
TEST_F(Web, TheTokenFallbackCodeSetInTheSettingsFileIsTheOneSent) {
    // No plant of its own either, so the host is the first of the list: only the token matters here.
    const QString url = loginWith("[Data]\r\nCodMac=none\r\nTokenCodice=77\r\n");
    EXPECT_TRUE(url.endsWith("/vol/loginUtente.asp?token=" + QString::number(77 * 13 * 7) + "&modo=TOKEN&LCID=1040"))
        << url.toStdString();
}

// A stored customer code whose token would pass what 64 bits hold is no number for the token either: the fallback
// code's token is sent, never the other number the product would wrap to.
TEST_F(Web, ACodeWhoseTokenCannotBeHeldSendsTheFallbacksToken) {
    const QString url = loginWith("[Data]\r\nCodMac=922337203685477580\r\nTokenCodice=77\r\n");
    EXPECT_TRUE(url.endsWith("/vol/loginUtente.asp?token=" + QString::number(77 * 13 * 7) + "&modo=TOKEN&LCID=1040"))
        << url.toStdString();
}
