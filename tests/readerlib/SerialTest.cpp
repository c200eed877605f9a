// The RS232 transport over a pseudo-terminal: the reply's timing windows and check value, and the port table.
#include "ReaderFixture.h"

#include "RfLink01.h"

#include <QtCore/QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace readertest;
using peers::ReaderLine;
using peers::ScriptedReader;
using rflink::ReaderCore;

namespace {

int run(ReaderCore& core, int address, int timeoutMs = 2000) {
    const std::uint8_t data[] = {0x01, 0x02};
    return core.command(address, 0x25, data, sizeof data, timeoutMs);
}

// A reply to the request whose BCC is XORed with `spoil`.
ScriptedReader::Step spoiled(quint8 spoil) {
    return [=](quint8 seq, quint8 addr, const ReaderLine::Request&) {
        ReaderLine::Answer a;
        a.bytes = ReaderLine::replyFrame(seq, addr, 0, "ab");
        a.bytes[a.bytes.size() - 2] = char(quint8(a.bytes[a.bytes.size() - 2]) ^ spoil);
        return a;
    };
}

}  // namespace

TEST_F(SerialReaderTest, FrameCarriesAddressZeroAndTheCheckValueDecides) {
    struct Case {
        quint8 spoil;
        int result;
    };
    const Case cases[] = {{0x00, ReaderCore::kReplied}, {0x10, ReaderCore::kReplied}, {0x01, rflink::kNoReply}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.spoil));
        reader.queue(spoiled(c.spoil));
        EXPECT_EQ(run(core, 3), c.result);
    }
    const auto sent = frames();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].toHex(' '), hex("02 90 00 25 03 00 01 02 B5 03").toHex(' '));
    EXPECT_EQ(quint8(sent[1][1]), 0xA0);
}

TEST_F(SerialReaderTest, SilenceEndsAfterTheReplyTimeOutAndTheFirstWindow) {
    for (int timeout : {2000, 500}) {
        SCOPED_TRACE(timeout);
        const std::int64_t start = core.clock().nowMs();
        EXPECT_EQ(run(core, 3, timeout), rflink::kNoReply);
        const std::int64_t took = core.clock().nowMs() - start;
        EXPECT_GE(took, timeout + 100);
        EXPECT_LT(took, 3 * (timeout + 100));
    }
}

TEST_F(UsbReaderTest, AHungUpLineAnswersAfterItsTimeOutWithoutBurningTheProcessor) {
    // The line of a USB-serial adapter that was pulled out: a pseudo-terminal whose other end is closed.
    const int far = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(far, 0);
    ASSERT_EQ(grantpt(far), 0);
    ASSERT_EQ(unlockpt(far), 0);
    setenv("RFLINK01_COM5", ptsname(far), 1);
    const unsigned char ports[] = {5, 0};
    ASSERT_EQ(CreateCommPort(1, ports, 9600), 0);
    ::close(far);
    unsetenv("RFLINK01_COM5");

    // The library's own time: a wait that spun would burn a good part of these 2.1 s even on a busy machine.
    core.clock().setScale(1.0);
    const auto processorMs = [] {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
    };
    const std::int64_t start = core.clock().nowMs();
    const auto before = processorMs();
    EXPECT_EQ(SetLED(5, 1), rflink::kNoReply);
    const auto used = processorMs() - before;
    EXPECT_GE(core.clock().nowMs() - start, 2000 + 100);  // paced as a silent reader, not at once
    EXPECT_LT(used, 150) << "ms of processor time";
}

TEST_F(SerialReaderTest, LateFrameTailFails) {
    reader.queue([](quint8 seq, quint8 addr, const ReaderLine::Request&) {
        ReaderLine::Answer a;
        a.bytes = ReaderLine::replyFrame(seq, addr, 0, "abcdef");
        a.headBytes = 5;
        a.tailDelayMs = 300;  // far beyond the 20 ms window (5 ms at the test clock's pace)
        return a;
    });
    EXPECT_EQ(run(core, 3), rflink::kNoReply);
    // A reply arriving late but whole, within the reply time-out, is taken.
    reader.queue(ScriptedReader::reply(0, "xy", 30));
    EXPECT_EQ(run(core, 3), ReaderCore::kReplied);
    EXPECT_EQ(core.data(1), 'y');
}

TEST_F(SerialReaderTest, ReadCharsTakesAtMost255WaitingBytes) {
    unsigned char buffer[300] = {};
    EXPECT_EQ(ReadChars(3, buffer), 1);  // nothing waits
    EXPECT_EQ(ReadChars(4, buffer), rflink::kNoPort);
    // A reply that comes after the request gave up stays in the queue.
    QByteArray late(300, '\0');
    for (int i = 0; i < late.size(); ++i) late[i] = char(i);
    reader.queue([late](quint8, quint8, const ReaderLine::Request&) {
        ReaderLine::Answer a;
        a.bytes = late;
        a.delayMs = 400;
        return a;
    });
    EXPECT_EQ(run(core, 3, 100), rflink::kNoReply);
    for (int i = 0; i < 2000 && core.ports().waiting(0) < 300; ++i) QThread::msleep(5);
    ASSERT_EQ(core.ports().waiting(0), 300);
    ASSERT_EQ(ReadChars(3, buffer), 0);
    EXPECT_EQ(buffer[0], 255);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer + 1), 255), late.left(255));
    ASSERT_EQ(ReadChars(3, buffer), 0);
    EXPECT_EQ(buffer[0], 45);
    EXPECT_EQ(buffer[1], 255);
}

TEST_F(UsbReaderTest, CreateCommPortSwitchesToTheRegisteredPorts) {
    reader.setDefault(ScriptedReader::reply(0));
    setenv("RFLINK01_COM3", reader.line().deviceName().toLocal8Bit().constData(), 1);
    setenv("RFLINK01_COM9", "/nonexistent/tty", 1);
    const unsigned char ports[] = {3, 9, 0};

    EXPECT_EQ(CreateCommPort(13, ports, 115200), -1);  // too many: nothing changes, USB stays
    EXPECT_EQ(run(core, 3), ReaderCore::kReplied);
    EXPECT_EQ(quint8(frames().last()[2]), 3);

    EXPECT_EQ(CreateCommPort(0, ports, 115200), 0);
    for (int address : {0, 3, 9}) EXPECT_EQ(run(core, address), rflink::kNoPort);

    EXPECT_EQ(CreateCommPort(2, ports, 115200), -1);
    EXPECT_EQ(run(core, 9), rflink::kNotStarted);
    EXPECT_EQ(run(core, 5), rflink::kNoPort);
    EXPECT_EQ(run(core, 3), ReaderCore::kReplied);
    EXPECT_EQ(quint8(frames().last()[2]), 0);
    // A count beyond the port string tries COM0, which is no port.
    EXPECT_EQ(CreateCommPort(3, ports, 115200), -1);
    EXPECT_EQ(run(core, 3), ReaderCore::kReplied);  // opened again after the old handle closed
    // Other programs cannot share an open port.
    EXPECT_EQ(OpenComm(0, 0), 0);
    EXPECT_EQ(CloseComm(), 0);
    unsetenv("RFLINK01_COM3");
    unsetenv("RFLINK01_COM9");
}
