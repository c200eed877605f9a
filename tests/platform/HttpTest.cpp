// The HTTP client against broken and hostile peers on the loopback: every request goes out once, keeps its
// memory bounded and ends within its time-out; https is spoken and verified; a proxy's Digest challenge is met.
#include "platform/Http.h"

#include "FixedClock.h"
#include "HostileHttp.h"
#include "HttpServer.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtTest/QTest>

using namespace platform;
using Play = peers::HostileHttp::Play;

namespace {

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak of the resident memory afresh at what is resident now.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

int threadCount() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace

TEST(HttpHostilePeers, EachRequestGoesOnceStaysBoundedAndEnds) {
    struct Case {
        const char* name;
        Play play;
        const char* error;  // part of the failure's text, when it is known
    };
    const Case cases[] = {
        {"endless body", Play::EndlessBody, "larger than 1048576 bytes"},
        {"huge length", Play::HugeLength, "larger than 1048576 bytes"},
        {"chunk size overflow", Play::ChunkOverflow, "larger than 1048576 bytes"},
        {"interim answers without end", Play::InterimFlood, "larger than 65536 bytes"},
        {"slow answer", Play::Trickle, ""},
        {"silence", Play::Silence, ""},
        {"drop after the request", Play::DropAfterRequest, ""},
        {"redirect", Play::Redirect, "HTTP status 302"},
    };
    // 30 s of program time run at a hundredth.
    support::FixedClock clock(QDateTime(QDate(2024, 12, 13), QTime(10, 0)), 0.01);
    for (const bool viaProxy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (viaProxy ? " (proxy)" : ""));
            peers::HostileHttp peer(c.play);
            ASSERT_TRUE(peer.listen());
            Http http(clock);
            QByteArray url = "http://127.0.0.1:" + QByteArray::number(peer.port()) + "/vol/inviaComando.asp?p=1";
            if (viaProxy) {
                http.setProxy({HttpProxy::Manual, QStringLiteral("127.0.0.1"), peer.port(), {}, {}});
                url = "http://online.test/vol/inviaComando.asp?p=1";
            }
            const qint64 residentKb = statusKb("VmRSS:");
            resetPeak();
            QElapsedTimer elapsed;
            elapsed.start();
            const HttpReply reply = http.getAndWait(url, 30000, 1 << 20);
            EXPECT_LT(elapsed.elapsed(), 300 + 1000);
            EXPECT_NE(reply.outcome, HttpReply::Done);
            EXPECT_TRUE(reply.body.isEmpty());
            EXPECT_TRUE(reply.error.contains(QLatin1String(c.error))) << reply.error.toStdString();
            // Whatever the peer still sends, no second request comes.
            QTest::qWait(100);
            ASSERT_EQ(peer.heads().size(), 1);
            EXPECT_TRUE(peer.heads()[0].startsWith("GET " + (viaProxy ? url : QByteArray("/vol/inviaComando.asp?p=1"))));
            EXPECT_LT(statusKb("VmHWM:") - residentKb, 8 * 1024) << peer.bytesSent() << " bytes sent";
        }
    }
    // No request left a thread behind (a process that forks must have only one).
    EXPECT_EQ(threadCount(), 1);
}

namespace {

// A certificate for 127.0.0.1 made for the test, with its key, by the openssl command.
struct TestCertificate {
    QByteArray certificate;
    QByteArray key;
    QString certificateFile;
};

std::optional<TestCertificate> makeCertificate(const support::TempWorkFolder& tmp, const QString& name) {
    const QString cert = tmp.file(name + QStringLiteral(".crt"));
    const QString key = tmp.file(name + QStringLiteral(".key"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), key,
                   QStringLiteral("-out"), cert});
    if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) return std::nullopt;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly)) return std::nullopt;
    return TestCertificate{c.readAll(), k.readAll(), cert};
}

// Names the test's bundle of trusted certificates for as long as it lives.
class TrustedBundle {
public:
    explicit TrustedBundle(const QString& file) : m_saved(qgetenv("SSL_CERT_FILE")) {
        qputenv("SSL_CERT_FILE", QFile::encodeName(file));
    }
    ~TrustedBundle() {
        if (m_saved.isNull()) qunsetenv("SSL_CERT_FILE");
        else qputenv("SSL_CERT_FILE", m_saved);
    }

private:
    QByteArray m_saved;
};

}  // namespace

TEST(HttpTls, HttpsIsSpokenAndOnlyATrustedCertificateTakesTheRequest) {
    support::TempWorkFolder tmp;
    const auto trusted = makeCertificate(tmp, QStringLiteral("trusted"));
    const auto stranger = makeCertificate(tmp, QStringLiteral("stranger"));
    if (!trusted || !stranger) GTEST_SKIP() << "the openssl command cannot make a test certificate here";
    TrustedBundle bundle(trusted->certificateFile);
    support::FixedClock clock;
    Http http(clock);
    auto serve = [](peers::HttpServer& server) {
        server.setHandler([](const peers::HttpServer::Request&) {
            peers::HttpServer::Response r;
            r.body = "*VR*1CmdInsOk";
            return r;
        });
    };

    peers::HttpServer secure;
    ASSERT_TRUE(secure.listenTls(trusted->certificate, trusted->key));
    serve(secure);
    const HttpReply ok = http.getAndWait(secure.baseUrl().toLatin1() + "/vol/cli.asp?cmd=REMA&seckey=AB%2F", 30000);
    EXPECT_EQ(ok.outcome, HttpReply::Done) << ok.error.toStdString();
    EXPECT_EQ(ok.body, "*VR*1CmdInsOk");
    // The server reads requests only after its handshake: the request came encrypted.
    ASSERT_EQ(secure.requests().size(), 1);
    EXPECT_EQ(secure.requests()[0].target, "/vol/cli.asp?cmd=REMA&seckey=AB%2F");

    // Through an HTTP proxy the request goes in a tunnel: the proxy sees only where it goes.
    peers::DigestProxy proxy("fleet", "pw");
    proxy.setOpen(true);
    ASSERT_TRUE(proxy.listen());
    http.setProxy({HttpProxy::Manual, QStringLiteral("127.0.0.1"), proxy.port(), {}, {}});
    EXPECT_EQ(http.getAndWait(secure.baseUrl().toLatin1() + "/vol/cli.asp?cmd=REMA", 30000).outcome, HttpReply::Done);
    ASSERT_EQ(proxy.heads().size(), 1);
    EXPECT_TRUE(proxy.heads()[0].startsWith("CONNECT 127.0.0.1:" + QByteArray::number(secure.port()) + " "));
    EXPECT_FALSE(proxy.heads()[0].contains("cli.asp"));
    EXPECT_EQ(secure.requests().size(), 2);
    http.setProxy({});

    // A certificate the system does not trust: refused, told, and nothing is sent.
    peers::HttpServer impostor;
    ASSERT_TRUE(impostor.listenTls(stranger->certificate, stranger->key));
    serve(impostor);
    const HttpReply refused = http.getAndWait(impostor.baseUrl().toLatin1() + "/vol/cli.asp?cmd=REMA", 30000);
    EXPECT_EQ(refused.outcome, HttpReply::Failed);
    EXPECT_TRUE(refused.error.contains(QLatin1String("certificate"))) << refused.error.toStdString();
    EXPECT_TRUE(impostor.requests().isEmpty());
}

TEST(HttpProxyAuthentication, ADigestProxyLetsTheRequestThrough) {
    peers::DigestProxy proxy("fleet", "pa:ss w0rd");
    ASSERT_TRUE(proxy.listen());
    support::FixedClock clock;
    Http http(clock);
    http.setProxy({HttpProxy::Manual, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("fleet"),
                   QStringLiteral("pa:ss w0rd")});
    const HttpReply reply = http.getAndWait("http://online.test/vol/checkMsg.asp?p=1234", 30000);
    EXPECT_EQ(reply.outcome, HttpReply::Done) << reply.error.toStdString();
    EXPECT_EQ(reply.body, "through");
    EXPECT_EQ(proxy.passed(), 1);

    // A wrong password stays outside.
    http.setProxy({HttpProxy::Manual, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("fleet"),
                   QStringLiteral("wrong")});
    EXPECT_EQ(http.getAndWait("http://online.test/vol/checkMsg.asp?p=1234", 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(proxy.passed(), 1);
}
