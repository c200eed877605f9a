// The close-time log and message check, the service notice and the help mail link, against the fake service.
#include "online/ServiceContact.h"
#include "platform/TextFile.h"

#include "FakeOnlineService.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QUrlQuery>

using namespace online;
using Fake = peers::FakeOnlineService;

namespace {

// The same three seeds go to the client here and to the fake service in SetUp(), so both ends work
// from one set.
constexpr OnlineSecrets kSeeds{'s', 'c', '9'};

class ServiceContactTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        // The second account is the code serviceCode() gives in place of one it cannot use.
        service.addAccount("0000");
        service.setPage("/vol/log.asp", "OK");
        service.setPage("/vol/checkMsg.asp", "NOP");
        hosts.onlineService = service.host();
        hosts.makerWeb = service.host();
    }
    // Builds the client and the contact on first use, so a test can still change `hosts`
    // beforehand, as the offline test does. Later calls return the same pair, so a session opened
    // by one call is there for the next.
    ServiceContact& contact() {
        if (!m_contact) {
            m_client = std::make_unique<OnlineClient>(t.services, [] { OnlineConfig c; c.machineCode = "1234"; return c; },
                                                      hosts, kSeeds);
            m_contact = std::make_unique<ServiceContact>(t.services, *m_client);
        }
        return *m_contact;
    }

    support::TestServices t;
    Fake service;
    OnlineHosts hosts;

private:
    // Declared before `m_contact`, which is built on `*m_client`: members are destroyed in reverse
    // order, so the contact goes first, then the client, then the services and hosts above.
    std::unique_ptr<OnlineClient> m_client;
    std::unique_ptr<ServiceContact> m_contact;
};

}  // namespace

TEST(ServiceCode, OnlyAWholeNumberOtherThanZeroIsSentAsItIs) {
    // "0042" keeps its leading zeros, so the text itself is passed on, not a number printed again.
    const std::pair<const char*, const char*> cases[] = {
        {"1234", "1234"}, {"", "0000"}, {"0", "0000"}, {"ab", "0000"}, {"0000", "0000"}, {"0042", "0042"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(ServiceContact::serviceCode(in), out) << in;
}

TEST_F(ServiceContactTest, LogLineThenMessageCheckAndWhatTheReplyDoes) {
    contact().closeTimeCheck("1234", "WinVirFree r.01.15.05");
    ASSERT_EQ(service.callsTo("/vol/log.asp").size(), 1);
    // The raw target is compared, so the space shows as %20. The first 50 characters end just
    // after "r.01."; the rest of the line is left unchecked.
    EXPECT_EQ(service.callsTo("/vol/log.asp").first().target.left(50), "/vol/log.asp?p=123400_WVF,START,WinVirFree%20r.01.");
    EXPECT_EQ(service.callsTo("/vol/checkMsg.asp").first().query("p"), "1234");
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());

    const QString long1500(1500, QLatin1Char('x'));
    struct Case {
        const char* name;
        QByteArray reply;
        QStringList opened;
        QStringList shown;
    };
    const Case cases[] = {
        {"page", "URL:http://x.example/p?a=1", {"http://x.example/p?a=1&codmac=1234"}, {}},
        {"page without scheme", "URL:x.example:8080/p?a=1", {"http://x.example:8080/p?a=1&codmac=1234"}, {}},
        {"file address", "URL:file:///etc/passwd?", {}, {}},
        {"custom scheme", "URL:myapp:run?x=1", {}, {}},
        {"mail", "MAIL:scrivere a info", {}, {"MAIL:scrivere a info"}},
        {"long text", long1500.toLatin1(), {}, {long1500.left(1000)}},
        {"nothing to say", "NOP", {}, {}},
        {"empty", "", {}, {}},
        {"failed transfer", "0", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through all the cases, so what the previous one opened or showed must
        // be cleared before the next comparison.
        t.urls.opened.clear();
        t.dialogs.clear();
        service.setPage("/vol/checkMsg.asp", c.reply);
        contact().closeTimeCheck("1234", "WinVirFree r.01.15.05");
        EXPECT_EQ(t.urls.reached(), c.opened);
        for (const QString& o : t.urls.opened) EXPECT_TRUE(support::RecordingUrlOpener::isPrivatePage(o)) << o.toStdString();
        EXPECT_EQ(t.dialogs.texts(), c.shown);
    }
    // The log is not cleared between cases, so it can be read once here: the custom scheme address
    // was not opened but did leave a trace.
    EXPECT_TRUE(QString::fromLatin1(t.tmp.read("VIREO.LOG")).contains("myapp:run"));
}

TEST_F(ServiceContactTest, OfflineSendsNothingAndShowsNothing) {
    // Must be set before the first contact() call, which builds the client. `makerWeb` still names
    // the running fake, so the empty call list also shows that nothing was sent there instead.
    hosts.onlineService = QStringLiteral("127.0.0.1:9");  // nothing listens there
    contact().closeTimeCheck("1234", "T");
    EXPECT_TRUE(service.calls().isEmpty());
    EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

TEST_F(ServiceContactTest, ASilentServiceEndsBothRequestsAtTheClientsLimit) {
    contact().closeTimeCheck("1234", "T");  // the session opens at the service's own pace
    t.clock.setScale(0.001);                // then the 30 s limit passes in 30 ms
    // Two faults, one for the log line and one for the message check.
    service.failNext(Fake::Fault::Delay, 2, Fake::Scope::Signed);
    // The first, successful check may have written to the log too; without it, the lines counted
    // below belong to the second check alone.
    QFile::remove(t.tmp.file("VIREO.LOG"));
    // Measures real time, not the scaled test clock. Two limits of 30 ms fit easily under 10 s,
    // while a single unscaled limit of 30 s would not.
    QElapsedTimer elapsed;
    elapsed.start();
    contact().closeTimeCheck("1234", "T");
    EXPECT_LT(elapsed.elapsed(), 10000);
    // The verdict is the client's own record. The peer answers in this thread, between the client's waits: on a busy
    // machine the 30 ms may pass before it has read a request, so what it received says nothing of the client.
    // Each request was asked, the message check after the log line, and each ended at the limit.
    QStringList failed;
    for (const QString& line : platform::text::splitLines(QString::fromLatin1(t.tmp.read("VIREO.LOG"))))
        if (line.contains("HTTP ")) failed << line;
    // An assertion that stops the test, because the next lines index both entries.
    ASSERT_EQ(failed.size(), 2) << failed.join('\n').toStdString();
    EXPECT_TRUE(failed[0].contains(service.host() + "/vol/log.asp: ")) << failed[0].toStdString();
    EXPECT_TRUE(failed[1].contains(service.host() + "/vol/checkMsg.asp: ")) << failed[1].toStdString();
    // The error text may come in English or in Italian.
    for (const QString& line : failed)
        EXPECT_TRUE(line.contains("timed out") || line.contains("tempo scaduto")) << line.toStdString();
    // Still the login of the first check: running into the limit did not make the client log in
    // again.
    EXPECT_EQ(service.loginCount(), 1);
    EXPECT_TRUE(t.dialogs.shown().isEmpty());
}

// A page without "*SERVMES*" stays silent; with it, the text is shown whole, mark included.
TEST_F(ServiceContactTest, NoticeOnlyWithItsMark) {
    service.setUnsignedPage("/manutenzione.txt", "Lavori in corso");
    contact().showServiceNotice();
    EXPECT_TRUE(t.dialogs.shown().isEmpty());
    service.setUnsignedPage("/manutenzione.txt", "*SERVMES* Servizio sospeso domenica");
    contact().showServiceNotice();
    EXPECT_EQ(t.dialogs.texts(), QStringList{"*SERVMES* Servizio sospeso domenica"});
}

TEST(HelpMail, LinkCarriesNameAddressSubjectAndBody) {
    const QUrl url(ServiceContact::helpMailUrl("TQ55 - Help Center", "help@tq55.example", "TQ55 cod. 1234",
                                               "WinVirFree - OS Version:12"));
    EXPECT_EQ(url.scheme(), "mailto");
    // QUrl::path() decodes by default, so spaces and angle brackets are compared as plain
    // characters, however the link encodes them.
    EXPECT_EQ(url.path(), "TQ55 - Help Center <help@tq55.example>");
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "TQ55 cod. 1234");
    EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), "WinVirFree - OS Version:12");
}
