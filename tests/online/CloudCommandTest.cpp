// Cloud box commands against the fake cloud box page: both shapes, the values as the service reads them, the
// reply classes and what the common handling does with them.
#include "online/CloudCommand.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace online;

namespace {

// The fake service and the client get the same three seeds; the signature checks in the tests
// depend on both sides agreeing.
constexpr OnlineSecrets kSeeds{'c', 'l', 'i'};

// Joins a real client and command object to a fake service and a fake box. The tests set up
// replies and the account, send a command, then look at what the box recorded, what the service
// was asked and which boxes were shown.
class CloudCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        box.setAuthKey("KEY1");
        hosts.onlineService = service.host();
        // The caption holds blanks and an "&" on purpose, since both have to be encoded to survive
        // in a query.
        account = {box.hostZubox(), "KEY1", "WinVirFree 01.15 & co"};
        messages.set(467, "Connessione a internet fallita.");
        messages.set(468, "Autenticazione scaduta!");
        messages.set(470, "Errore generico trasmesso dal server.");
    }
    // Built at the first call, so a test can still change the hosts or queue replies before any
    // client exists. The account is fetched through a callback, so later changes to it also reach
    // commands already built. The second callback clears the key when the box reports it expired.
    CloudCommand& cloud() {
        if (!m_cloud) {
            m_client = std::make_unique<OnlineClient>(ts.services, [] {
                OnlineConfig c;
                c.machineCode = "1234";
                return c;
            }, hosts, kSeeds);
            m_cloud = std::make_unique<CloudCommand>(ts.services, messages, *m_client, [this] { return account; },
                                                     [this] { account.autKey.clear(); });
        }
        return *m_cloud;
    }

    // The box is constructed on the service, so the service must be declared first. The command
    // object uses the client and is declared after it, so it is destroyed before it.
    support::TestServices ts;
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};
    OnlineHosts hosts;
    CloudAccount account;
    messages::MessageTable messages;

private:
    std::unique_ptr<OnlineClient> m_client;
    std::unique_ptr<CloudCommand> m_cloud;
};

}  // namespace

TEST_F(CloudCommandTest, AccountShapeCarriesKeyCaptionAndParametersSigned) {
    // With no reply set, the box answers an accepted command with its own code.
    EXPECT_EQ(cloud().send("12006", {"5", "0", "100000", "123450"}), "12006\n");
    ASSERT_EQ(box.commands().size(), 1);
    const auto& c = box.commands().first();
    EXPECT_TRUE(c.accountShape);
    EXPECT_TRUE(c.signedOk);
    EXPECT_EQ(c.code, "12006");
    EXPECT_EQ(c.autKey, "KEY1");
    EXPECT_EQ(c.caption, "WinVirFree 01.15 & co");  // the "&" did not cut the query
    EXPECT_EQ(c.params, QStringList({"5", "0", "100000", "123450"}));
    // The parameters travel as one comma-separated value, and the signature key follows them.
    EXPECT_TRUE(service.calls().last().target.contains("&cmd=12006&p=5,0,100000,123450&seckey="))
        << service.calls().last().target.toStdString();
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());

    // Without parameters the address has no "p" part, and the bare address carries no signature.
    EXPECT_EQ(CloudCommand::accountUrl({"http://h/servlet/", "K", "Cap"}, "13000"),
              "http://h/servlet/cli?ac=K,Cap&cmd=13000");
}

TEST_F(CloudCommandTest, CommandShapeCarriesItsArgumentsAndExtraKeys) {
    box.setReply("12003", "12100\n");
    EXPECT_EQ(cloud().sendCommand("12003", {"KEY1", "Win,Vir"}, {{"id", "57"}}), "12100\n");
    const auto& c = box.commands().last();
    EXPECT_FALSE(c.accountShape);
    EXPECT_TRUE(c.signedOk);
    EXPECT_EQ(c.arguments, QStringList({"KEY1", "Win,Vir"}));  // a comma inside a value stays one value
    EXPECT_EQ(c.id, "57");
}

TEST_F(CloudCommandTest, BrowserPagesOpenUnsigned) {
    EXPECT_TRUE(cloud().openInBrowser("10202", {account.autKey}));
    // An empty key still opens the page: the address then ends in "ac=" with nothing after it.
    account.autKey.clear();
    EXPECT_TRUE(cloud().openInBrowser("10202", {account.autKey}));
    account.hostZubox = "box.example/servlet/";
    EXPECT_TRUE(cloud().openInBrowser("10200", {}));
    // Every one through a private page: the browser's command line holds no key, nor the user and password the
    // box's address may carry.
    ASSERT_EQ(ts.urls.opened.size(), 3);
    for (const QString& o : ts.urls.opened) EXPECT_TRUE(support::RecordingUrlOpener::isPrivatePage(o)) << o.toStdString();
    EXPECT_EQ(ts.urls.reached(), QStringList({box.hostZubox() + "cli?cmd=10202&ac=KEY1", box.hostZubox() + "cli?cmd=10202&ac=",
                                           "http://box.example/servlet/cli?cmd=10200&ac="}));
    // Opening pages needs no login, so the service sees no call at all.
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(CloudCommandTest, RepliesAreClassedAndTheCommonHandlingFollows) {
    struct Case {
        const char* name;
        QString reply;
        CloudReply kind;
        QString box;
    };
    // The first line of the reply decides the class, compared with the command's own code:
    // "13000\nrow" is a success for 13000. A reply that is neither a known code nor the command's,
    // such as "0", is an error. Generic failures show the message, a colon and the reply;
    // activated and success show no box.
    const Case cases[] = {
        {"empty", "", CloudReply::NoConnection, "Connessione a internet fallita."},
        {"expired", "10106\n", CloudReply::Expired, "Autenticazione scaduta!"},
        {"refused", "10100", CloudReply::Refused, "Errore generico trasmesso dal server.:10100"},
        {"activated", "10001\n1234\nK", CloudReply::Activated, ""},
        {"success", "13000\nrow", CloudReply::Success, ""},
        {"failed transfer", "0", CloudReply::Error, "Errore generico trasmesso dal server.:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CloudReply kind = CloudCommand::classify(c.reply, "13000");
        EXPECT_EQ(kind, c.kind);
        // All cases share one fixture, so boxes of the case before must be cleared first.
        ts.dialogs.clear();
        cloud().tellFailure(kind, c.reply);
        EXPECT_EQ(ts.dialogs.texts().join("|"), c.box);
    }

    // An expired key is forgotten by whoever sent the command.
    account.autKey = "OLD";
    EXPECT_EQ(cloud().send("13000"), "10106");
    EXPECT_TRUE(account.autKey.isEmpty());
}

TEST_F(CloudCommandTest, NoSessionGivesAnEmptyReplyAndSendsNoCommand) {
    hosts.onlineService = service.host();
    // The login fails, so there is no session to send the command in. The caller gets an empty
    // reply, which classify takes as no connection.
    service.queueLoginReply("ERR");
    EXPECT_EQ(cloud().send("13000"), "");
    // The empty command list shows that the command was held back, not sent and left unanswered.
    EXPECT_TRUE(box.commands().isEmpty());
}
