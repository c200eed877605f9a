// The serial, socket and HTTP stand-ins against real peers: a pseudo-terminal and loopback servers.
#include "platform/Http.h"
#include "platform/IniFile.h"
#include "platform/Net.h"
#include "platform/SerialPort.h"

#include "FixedClock.h"
#include "HttpServer.h"
#include "Printing.h"
#include "Pty.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <sys/resource.h>

using namespace platform;

// A COM name is looked up in the [Ports] entries first, whatever its letter case. A name without
// an entry falls back to ttyS with the number less one: COM1 gives ttyS0, COM9 gives ttyS8.
TEST(SerialPort, ComNamesResolveThroughThePortsSection) {
    support::TempWorkFolder tmp;
    tmp.write("winvirfree.ini", "[Data]\r\n[Ports]\r\nCOM3=/dev/ttyUSB0\r\nCOM12=/dev/ttyUSB3\r\n");
    IniFile ini(tmp.file("winvirfree.ini"));
    ASSERT_TRUE(ini.load().ok());
    PortMap map;
    map.load(ini);
    EXPECT_EQ(map.device("COM3"), "/dev/ttyUSB0");
    EXPECT_EQ(map.device("com3"), "/dev/ttyUSB0");
    EXPECT_EQ(map.device("COM1"), "/dev/ttyS0");
    EXPECT_EQ(map.device("COM9"), "/dev/ttyS8");
    // Ports from 10 up, also in their device form.
    EXPECT_EQ(map.device("COM12"), "/dev/ttyUSB3");
    // The literal is \\.\COM12 once its backslashes are unescaped. The prefix is dropped before
    // the lookup, so both the entries and the fallback work for it: \\.\COM20 has no entry and
    // gives ttyS19.
    EXPECT_EQ(map.device("\\\\.\\COM12"), "/dev/ttyUSB3");
    EXPECT_EQ(map.device("\\\\.\\COM20"), "/dev/ttyS19");
    EXPECT_EQ(map.device("\\\\.\\com3"), "/dev/ttyUSB0");
    // Ordinals 10 and 5 both give 2400, so an ordinal cannot be told back from its rate.
    EXPECT_EQ(baudFromOrdinal(17), 19200);
    EXPECT_EQ(baudFromOrdinal(10), 2400);
    EXPECT_EQ(baudFromOrdinal(5), 2400);
}

TEST(SerialPort, ExchangesBytesWithAPeerOnAPseudoTerminal) {
    peers::Pty pty;
    ASSERT_TRUE(pty.isValid());
    QObject::connect(&pty, &peers::Pty::received, &pty, [&](const QByteArray& b) {
        if (b.contains("/C")) pty.send("$/C1234\r");
    });
    PortMap map;
    map.set("COM2", pty.deviceName());
    SerialPort port(map);
    port.setDeviceName("COM2");
    port.setBaudRate(19200);
    ASSERT_TRUE(port.open().ok());
    QSignalSpy ready(&port, &SerialPort::readyRead);
    ASSERT_TRUE(port.write("/C"));
    QByteArray got;
    // A serial answer may come in pieces, so they are joined until the closing carriage return. A
    // silent peer ends the loop after at most 20 waits of 250 ms, 5 s in all.
    for (int i = 0; i < 20 && !got.endsWith('\r'); ++i) {
        // The spy's wait() reacts only to a signal emitted after it starts. Bytes that are already
        // in must therefore be read without waiting, or the turn would sit out its 250 ms.
        if (port.inputCount() == 0) ready.wait(250);
        got += port.readAvailable();
    }
    EXPECT_EQ(got, QByteArray("$/C1234\r"));
    port.close();
    EXPECT_FALSE(port.isOpen());

    // A device path instead of a COM name, and a map without entries: the fault comes from open().
    PortMap none;
    SerialPort missing(none);
    missing.setDeviceName("/dev/does-not-exist");
    EXPECT_EQ(missing.open().fault(), Fault::OpenFailed);
}

TEST(SerialPort, AHungUpLineStaysGoneAndItsNameGoesToNoOtherLine) {
    // Tests run side by side on one machine: a program opening a hung-up line's name again must not reach another
    // test's simulated line.
    peers::Pty pty;
    ASSERT_TRUE(pty.isValid());
    PortMap map;
    map.set("COM2", pty.deviceName());
    SerialPort port(map);
    port.setDeviceName("COM2");
    ASSERT_TRUE(port.open().ok());
    pty.hangUp();
    port.close();
    // The first Pty object is still alive here although its line is gone, so its name must still
    // be taken. COM2 goes on pointing at that name, and the open below must fail instead of
    // reaching this new line.
    peers::Pty next;
    ASSERT_TRUE(next.isValid());
    EXPECT_NE(next.deviceName(), pty.deviceName());
    EXPECT_EQ(port.open().fault(), Fault::OpenFailed);
}

namespace {
// Processor time of the calling thread so far.
qint64 processorMs() {
    rusage u{};
    // RUSAGE_THREAD is Linux's count for the calling thread alone, so work in other threads does
    // not blur the measurement. System time is added to user time because a loop spinning on poll
    // spends much of its time in the kernel.
    getrusage(RUSAGE_THREAD, &u);
    // The microseconds are summed before the division, so no carry is needed: 0.6 s user and 0.7 s
    // system give 1300000 / 1000 = 1300 ms.
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
}
}  // namespace

TEST(SerialPort, AWaitOnALineThatHungUpSleeps) {
    // A USB-serial adapter pulled out while its port is open: the line stays "readable" for good, and the waits
    // of the program (an event loop with a time-out) must not turn that into a spinning loop.
    peers::Pty pty;
    ASSERT_TRUE(pty.isValid());
    PortMap map;
    map.set("COM2", pty.deviceName());
    SerialPort port(map);
    port.setDeviceName("COM2");
    ASSERT_TRUE(port.open().ok());
    // Watching starts before the hang-up, so the count of one below covers every report of it.
    QSignalSpy errors(&port, &SerialPort::lineError);
    pty.hangUp();
    support::FixedClock clock;
    const qint64 before = processorMs();
    Wait(clock, 1500);
    // The limit is a tenth of the 1500 ms waited. A spinning loop would use up nearly the whole
    // wait as processor time.
    EXPECT_LT(processorMs() - before, 150) << "ms of processor time";
    EXPECT_EQ(errors.size(), 1);  // told once, as the link dropping
    EXPECT_FALSE(port.isOpen());
}

TEST(TcpSocket, ConnectsSendsAndSeesTheDrop) {
    TcpServer server;
    ASSERT_TRUE(server.listen(0, true).ok());
    TcpSocket* far = nullptr;
    QObject::connect(&server, &TcpServer::accepted, &server, [&](TcpSocket* c) {
        far = c;
        // The server becomes the owner of the accepted connection, which is then deleted with it
        // at the latest.
        c->setParent(&server);
        // The answer is the input in upper case, so "*VR*" at the client proves that the bytes
        // went through the peer. The pointer is captured by value because the parameter is gone
        // when the data arrives.
        QObject::connect(c, &TcpSocket::readyRead, c, [c] { c->send(c->readAvailable().toUpper()); });
    });
    TcpSocket client;
    QSignalSpy connected(&client, &TcpSocket::connected);
    client.connectToHost("127.0.0.1", server.port());
    ASSERT_TRUE(connected.wait(2000));
    QSignalSpy ready(&client, &TcpSocket::readyRead);
    ASSERT_TRUE(client.send("*vr*"));
    ASSERT_TRUE(ready.wait(2000));
    EXPECT_EQ(client.readAvailable(), QByteArray("*VR*"));
    QSignalSpy dropped(&client, &TcpSocket::disconnected);
    // The answer was sent by the handler that is set up on acceptance, so the far end must be
    // known by now. The check stops the test before a null pointer is used.
    ASSERT_NE(far, nullptr);
    far->close();
    EXPECT_TRUE(dropped.wait(2000));
}

TEST(UdpSocket, SendsAndReceivesDatagrams) {
    UdpSocket a, b;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // number can be asked for only after the bind.
    ASSERT_TRUE(a.bind(0).ok());
    ASSERT_TRUE(b.bind(0).ok());
    QSignalSpy got(&b, &UdpSocket::received);
    ASSERT_TRUE(a.sendTo("hello", "127.0.0.1", b.port()));
    ASSERT_TRUE(got.wait(2000));
    EXPECT_EQ(got.at(0).at(0).toByteArray(), QByteArray("hello"));
}

TEST(Http, OutcomesOfTransfers) {
    peers::HttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const peers::HttpServer::Request& r) {
        peers::HttpServer::Response resp;
        // The request's body is echoed, which tells the two uses of this path apart: a GET gives
        // "fine " and the POST of a=1 gives "fine a=1".
        if (r.path() == "/ok") resp.body = "fine " + r.body;
        else if (r.path() == "/moved") {
            resp.status = 302;
            resp.headers.append(qMakePair(QByteArray("Location"), QByteArray("/ok")));
        } else if (r.path() == "/auth") {
            resp.status = 401;
            resp.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"x\"")));
        } else if (r.path() == "/slow") {
            resp.body = "late";
            resp.delayMs = 3000;
        } else resp.status = 404;
        return resp;
    });
    support::FixedClock clock;
    Http http(clock, [] { return platform::HttpProxy{}; });
    const QString base = server.baseUrl();

    auto ok = http.getAndWait(QString(base + "/ok").toLatin1(), 30000);
    EXPECT_EQ(ok.outcome, HttpReply::Done);
    EXPECT_EQ(ok.body, QByteArray("fine "));

    auto posted = http.postAndWait(QString(base + "/ok").toLatin1(), "a=1", "application/x-www-form-urlencoded", 30000);
    EXPECT_EQ(posted.body, QByteArray("fine a=1"));

    EXPECT_EQ(http.getAndWait(QString(base + "/moved").toLatin1(), 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(http.getAndWait(QString(base + "/auth").toLatin1(), 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(http.getAndWait(QString(base + "/missing").toLatin1(), 30000).outcome, HttpReply::Failed);
    // The five are the GET and the POST of /ok, then /moved, /auth and /missing. A followed
    // redirect or a second try after the 401 would raise the count.
    EXPECT_EQ(server.requests().count(), 5);  // the redirect was not followed

    // 30 s of program time, run at a hundredth: the slow reply is too late.
    clock.setScale(0.01);
    // 30000 ms at a scale of 0.01 are 300 ms of real time, while the server holds its answer for
    // 3000 ms. The outcome must be TimedOut, distinct from Failed.
    EXPECT_EQ(http.getAndWait(QString(base + "/slow").toLatin1(), 30000).outcome, HttpReply::TimedOut);
}

TEST(Http, RequestsKeepTheirOwnState) {
    peers::HttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const peers::HttpServer::Request& r) {
        peers::HttpServer::Response resp;
        // Each body names its own path, so replies swapped between the two requests would show.
        resp.body = r.path().toLatin1();
        if (r.path() == "/first") resp.delayMs = 200;
        return resp;
    });
    support::FixedClock clock;
    Http http(clock, [] { return platform::HttpProxy{}; });
    HttpRequest* first = http.get(QString(server.baseUrl() + "/first").toLatin1(), 30000);
    QByteArray firstBody;
    // This is connected before the second request is waited for, since the first may finish during
    // that wait.
    QObject::connect(first, &HttpRequest::done, [&](const QByteArray& b) { firstBody = b; });
    // A second request waited for while the first is under way.
    const HttpReply second = http.getAndWait(QString(server.baseUrl() + "/second").toLatin1(), 30000);
    EXPECT_EQ(second.body, QByteArray("/second"));
    QSignalSpy spy(first, &HttpRequest::finished);
    // If the first request finished during the wait above, its signal is past and waiting for
    // another would fail after 5 s.
    if (firstBody.isEmpty()) {
        ASSERT_TRUE(spy.wait(5000));
    }
    EXPECT_EQ(firstBody, QByteArray("/first"));
}

namespace {

// A loopback HTTP/1.1 peer that answers each request in the raw form its path names, and counts what came.
struct RawHttpPeer {
    QTcpServer server;
    QList<QByteArray> heads;  // request line and headers of each request, in order
    QList<QByteArray> bodies;
    QMap<QByteArray, QByteArray> answers;  // by path; an empty answer closes the connection without one

    RawHttpPeer() {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                s->setParent(&server);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // A request may arrive over several signals, so its bytes are gathered per
                    // connection. The first access creates an empty buffer.
                    QByteArray& in = pending[s];
                    in += s->readAll();
                    const qsizetype end = in.indexOf("\r\n\r\n");
                    if (end < 0) return;
                    const QByteArray head = in.left(end);
                    qsizetype length = 0;
                    // Splitting at the line feed leaves a carriage return on the lines, which
                    // trimmed() removes. "content-length:" has 15 characters, so the number starts
                    // at 15; without that header the length stays 0.
                    for (const QByteArray& line : head.split('\n'))
                        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
                    // The 4 is the blank line's "\r\n\r\n". For the body "a=1&b=2" the request is
                    // complete at end + 4 + 7 bytes; until then the next signal is awaited.
                    if (in.size() < end + 4 + length) return;
                    // The request is recorded before its answer is looked up, so one that gets
                    // dropped is counted too.
                    heads.append(head);
                    bodies.append(in.mid(end + 4, length));
                    // Without this, further data on the same connection would be read as the old
                    // request again.
                    in.clear();
                    const QByteArray target = head.split(' ').value(1);
                    // The query is cut off for the lookup: "/length?p=1" finds "/length". A path
                    // that is not in the map gives an empty answer, which is how "/drop" loses its
                    // connection.
                    const QByteArray answer = answers.value(target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')));
                    if (answer.isEmpty()) {
                        s->abort();
                        return;
                    }
                    // The client asked for "Connection: close".
                    s->write(answer);
                    // Qt closes the connection only after the pending bytes are written, whereas
                    // abort() would discard them. The close also marks the end of the body for
                    // "/toclose", which states no length.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    QMap<QTcpSocket*, QByteArray> pending;
};

}  // namespace

TEST(Http, ARequestSentOnceNeverGoesTwiceAndReadsEveryFormOfAnswer) {
    RawHttpPeer peer;
    ASSERT_TRUE(peer.server.isListening());
    // The body "hello" ends by its length, by chunks (3 + 2 bytes, the first with an extension to
    // skip), by the close, or follows an interim 100 answer. "/cut" promises 9 bytes and sends 3,
    // so it must not pass as complete.
    peer.answers = {
        {"/length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {"/chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n"},
        {"/toclose", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhello"},
        {"/interim", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
        {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhel"},
        {"/error", "HTTP/1.1 500 Oops\r\nContent-Length: 2\r\n\r\nno"},
        {"/garbage", "SSH-2.0-OpenSSH\r\n\r\n"},
    };
    struct Case {
        const char* path;
        HttpReply::Outcome outcome;
        QByteArray body;
    };
    const Case cases[] = {
        {"/length", HttpReply::Done, "hello"},   {"/chunked", HttpReply::Done, "hello"},
        {"/toclose", HttpReply::Done, "hello"},  {"/interim", HttpReply::Done, "hello"},
        {"/drop", HttpReply::Failed, ""},        {"/cut", HttpReply::Failed, ""},
        {"/error", HttpReply::Failed, "no"},     {"/garbage", HttpReply::Failed, ""},
    };
    support::FixedClock clock;
    Http http(clock, [] { return platform::HttpProxy{}; });
    http.setUserAgent("Agent/1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        peer.heads.clear();
        // A query text as the service's interface writes it goes on the wire byte for byte.
        const QByteArray query = "?p=432100_VOL,START,a:b+c/d%25%C3%A9='x'&q=/..//%2F";
        HttpRequest* request = http.get(peer.base().toLatin1() + c.path + query, 30000);
        // The spy is attached after get() returns, so the request must not emit finished from
        // inside that call, even when it fails at once.
        QSignalSpy spy(request, &HttpRequest::finished);
        ASSERT_TRUE(spy.wait(5000));
        const HttpReply reply = request->reply();
        EXPECT_EQ(reply.outcome, c.outcome) << reply.error.toStdString();
        // A failed case with an empty expected body leaves the body unchecked. "/error" does
        // expect "no": the body of a 500 answer is kept although the outcome is Failed.
        if (c.outcome == HttpReply::Done || !c.body.isEmpty()) {
            EXPECT_EQ(reply.body, c.body);
        }
        // Give a resend the time to come: none may.
        QTest::qWait(300);
        // The list was emptied at the start of this turn, so it holds this case's requests alone.
        // The assertion also guards the accesses to the first element below.
        ASSERT_EQ(peer.heads.size(), 1);
        const QList<QByteArray> lines = peer.heads[0].split('\n');
        EXPECT_EQ(lines[0].trimmed(), "GET " + QByteArray(c.path) + query + " HTTP/1.1");
        EXPECT_TRUE(peer.heads[0].contains("\r\nHost: 127.0.0.1:" + QByteArray::number(peer.server.serverPort()) + "\r\n"));
        EXPECT_TRUE(peer.heads[0].contains("\r\nUser-Agent: Agent/1\r\n"));
        // No line end is asked for here, because the recorded head stops before the blank line and
        // this header may be the last one.
        EXPECT_TRUE(peer.heads[0].contains("\r\nConnection: close"));
    }

    peer.heads.clear();
    HttpRequest* posted = http.post(QString(peer.base() + "/length").toLatin1(), "a=1&b=2", "application/x-www-form-urlencoded", 30000);
    QSignalSpy spy(posted, &HttpRequest::finished);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(posted->reply().body, "hello");
    ASSERT_EQ(peer.heads.size(), 1);
    EXPECT_TRUE(peer.heads[0].startsWith("POST /length HTTP/1.1\r\n"));
    EXPECT_TRUE(peer.heads[0].contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_EQ(peer.bodies.last(), "a=1&b=2");

    // Nothing listening: the failure is told at once.
    const quint16 port = peer.server.serverPort();
    peer.server.close();
    HttpRequest* refused = http.get(QString(QStringLiteral("http://127.0.0.1:%1/x").arg(port)).toLatin1(), 30000);
    QSignalSpy refusedSpy(refused, &HttpRequest::finished);
    // The 5 s lie well below the request's own 30 s, so a failure that came only from the time-out
    // would not pass.
    ASSERT_TRUE(refusedSpy.wait(5000));
    EXPECT_EQ(refused->reply().outcome, HttpReply::Failed);
    EXPECT_FALSE(refused->reply().error.isEmpty());
}
