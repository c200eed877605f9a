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

#include <QtTest/QSignalSpy>

#include <sys/resource.h>

using namespace platform;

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
    EXPECT_EQ(map.device("\\\\.\\COM12"), "/dev/ttyUSB3");
    EXPECT_EQ(map.device("\\\\.\\COM20"), "/dev/ttyS19");
    EXPECT_EQ(map.device("\\\\.\\com3"), "/dev/ttyUSB0");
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
    for (int i = 0; i < 20 && !got.endsWith('\r'); ++i) {
        if (port.inputCount() == 0) ready.wait(250);
        got += port.readAvailable();
    }
    EXPECT_EQ(got, QByteArray("$/C1234\r"));
    port.close();
    EXPECT_FALSE(port.isOpen());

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
    peers::Pty next;
    ASSERT_TRUE(next.isValid());
    EXPECT_NE(next.deviceName(), pty.deviceName());
    EXPECT_EQ(port.open().fault(), Fault::OpenFailed);
}

namespace {
// Processor time of the calling thread so far.
qint64 processorMs() {
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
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
    QSignalSpy errors(&port, &SerialPort::lineError);
    pty.hangUp();
    support::FixedClock clock;
    const qint64 before = processorMs();
    Wait(clock, 1500);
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
        c->setParent(&server);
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
    ASSERT_NE(far, nullptr);
    far->close();
    EXPECT_TRUE(dropped.wait(2000));
}

TEST(UdpSocket, SendsAndReceivesDatagrams) {
    UdpSocket a, b;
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
    Http http(clock);
    const QString base = server.baseUrl();

    auto ok = http.getAndWait(QUrl(base + "/ok"), 30000);
    EXPECT_EQ(ok.outcome, HttpReply::Done);
    EXPECT_EQ(ok.body, QByteArray("fine "));

    auto posted = http.postAndWait(QUrl(base + "/ok"), "a=1", "application/x-www-form-urlencoded", 30000);
    EXPECT_EQ(posted.body, QByteArray("fine a=1"));

    EXPECT_EQ(http.getAndWait(QUrl(base + "/moved"), 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(http.getAndWait(QUrl(base + "/auth"), 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(http.getAndWait(QUrl(base + "/missing"), 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(server.requests().count(), 5);  // the redirect was not followed

    // 30 s of program time, run at a hundredth: the slow reply is too late.
    clock.setScale(0.01);
    EXPECT_EQ(http.getAndWait(QUrl(base + "/slow"), 30000).outcome, HttpReply::TimedOut);
}

TEST(Http, RequestsKeepTheirOwnState) {
    peers::HttpServer server;
    ASSERT_TRUE(server.listen());
    server.setHandler([](const peers::HttpServer::Request& r) {
        peers::HttpServer::Response resp;
        resp.body = r.path().toLatin1();
        if (r.path() == "/first") resp.delayMs = 200;
        return resp;
    });
    support::FixedClock clock;
    Http http(clock);
    HttpRequest* first = http.get(QUrl(server.baseUrl() + "/first"), 30000);
    QByteArray firstBody;
    QObject::connect(first, &HttpRequest::done, [&](const QByteArray& b) { firstBody = b; });
    // A second request waited for while the first is under way.
    const HttpReply second = http.getAndWait(QUrl(server.baseUrl() + "/second"), 30000);
    EXPECT_EQ(second.body, QByteArray("/second"));
    QSignalSpy spy(first, &HttpRequest::finished);
    if (firstBody.isEmpty()) {
        ASSERT_TRUE(spy.wait(5000));
    }
    EXPECT_EQ(firstBody, QByteArray("/first"));
}
