// The memory-card reader against the fake smart-card kit, and the serial desk reader on a pseudo-terminal.
#include "cards/MemoryCardReader.h"
#include "cards/SerialDeskReader.h"

#include "FakeSmartCardKit.h"
#include "Pty.h"
#include "TestServices.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

using cards::CardDesk;
using cards::MemoryCardReader;
using peers::FakeSmartCardKit;

namespace {

// Checks two readers: the memory-card reader over a fake kit, and the serial reader over a
// pseudo-terminal. For the memory card, reads go from the kit into the desk's read image and
// writes go from its edit image to the kit, so both directions are checked by comparing bytes with
// a known pattern. The kit's command list and query counter show what was sent and how often. The
// serial reader is checked by what the other end of the line hears.
QByteArray bytesOf(const cards::CardImage& image, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + from), count);
}

// Seed 3 gives 1, 4, 7 and so on, cut to a byte. With an odd seed, 256 bytes pass before the
// pattern repeats, so data copied from a wrong offset shows up.
QByteArray counting(int n, int seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char(i * seed + 1);
    return b;
}

class MemoryCardReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        messages.set(149, QStringLiteral("VirDesktop e' usata da un'altra applicazione:"));
        kit.memory = counting(FakeSmartCardKit::kCardBytes, 3);
        kit.activate();
    }
    // Each call builds a new reader over the same desk and kit. The PIN lambda reads the member
    // when it is asked, so a test can change pin between two calls.
    MemoryCardReader reader() {
        return MemoryCardReader(desk, kit, {services.dialogs, messages, services.beeper, [this] { return pin; }});
    }

    support::TestServices services;
    messages::MessageTable messages;
    FakeSmartCardKit kit;
    CardDesk desk;
    QString pin = QStringLiteral("b7e4");
};

TEST_F(MemoryCardReaderTest, ReadWaitsForTheCardThroughAHundredAndOneStatusQueries) {
    struct Case {
        const char* name;
        QList<QStringList> script;
        bool read;
        int queries;
        QStringList shown;
        int beeps;
    };
    const QStringList wait{"Status=wait"};
    // A script's last entry keeps being answered, so one "Status=wait" serves all 101 queries. The
    // second row has 100 waits and then active, which is the last query that can still succeed.
    // Locked and error do not end the wait early, and the locked card gives one box and one beep,
    // not 101.
    const Case cases[] = {
        {"always waiting", {wait}, false, 101, {}, 0},
        {"ready at the last query", QList<QStringList>(100, wait) + QList<QStringList>{{"Status=active"}}, true, 101,
         {}, 0},
        {"held by another program", {{"Status=locked", "OtherApp"}}, false, 101,
         {"VirDesktop e' usata da un'altra applicazione:OtherApp"}, 1},
        {"card error", {{"Status=error"}}, false, 101, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit.cardScript = c.script;
        kit.cardQueries = 0;
        services.dialogs.clear();
        services.beeper.beeps = 0;
        // The 0xAA filling shows which bytes a read touches: none when it fails, the first 1022
        // when it succeeds. The three bytes after those belong to the image but not to the card.
        desk.readImage.bytes.fill(0xAA);
        EXPECT_EQ(reader().readCard(), c.read);
        EXPECT_EQ(kit.cardQueries, c.queries);
        EXPECT_EQ(services.dialogs.texts(), c.shown);
        EXPECT_EQ(services.beeper.beeps, c.beeps);
        EXPECT_EQ(bytesOf(desk.readImage, 0, 1022), c.read ? kit.memory : QByteArray(1022, char(0xAA)));
        EXPECT_EQ(bytesOf(desk.readImage, 1022, 3), QByteArray(3, char(0xAA)));
    }
}

TEST_F(MemoryCardReaderTest, WriteGoesBehindThePinFromByte32AndStopsAtTheKitsError) {
    const QByteArray before = kit.memory;
    const QByteArray edited = counting(cards::CardImage::kSize, 11);
    std::copy(edited.begin(), edited.end(), desk.editImage.bytes.begin());
    const auto readImage = desk.readImage;

    pin = QStringLiteral("0000");  // the card refuses it; the write then fails on its own
    EXPECT_FALSE(reader().writeCard());
    EXPECT_EQ(kit.memory, before);
    // The refused PIN does not hold back the write command; both are sent, and it is the kit that
    // keeps the memory as it was.
    EXPECT_EQ(kit.commands, QStringList({"Card,MemVerifyPin,0000", "Card,MemWrite,32,989"}));
    EXPECT_EQ(desk.readImage.bytes, readImage.bytes);
    EXPECT_TRUE(services.dialogs.texts().isEmpty());

    pin = QStringLiteral("b7e4");
    ASSERT_TRUE(reader().writeCard());
    EXPECT_EQ(kit.memory.left(32), before.left(32));
    EXPECT_EQ(kit.memory.mid(32, 989), edited.mid(32, 989));
    // 32 + 989 = 1021, so the write ends one byte short of the 1022 a read fetches. The card's
    // last byte and its first 32 are left alone.
    EXPECT_EQ(kit.memory.mid(1021), before.mid(1021));

    kit.cardScript = {{"Status=wait"}};
    kit.commands.clear();
    EXPECT_FALSE(reader().writeCard());
    // A card that never becomes ready gets neither the PIN nor the write.
    EXPECT_TRUE(kit.commands.isEmpty());
}

TEST(SerialDeskReader, OpensAt9600AndWakesTheReaderWithOneCarriageReturnButNeverExchanges) {
    support::TestServices services;
    services.clock.setScale(0.01);
    peers::Pty pty;
    ASSERT_TRUE(pty.isValid());
    QByteArray heard;
    // Connected before the port is opened, so that the carriage return sent on opening is not
    // missed.
    QObject::connect(&pty, &peers::Pty::received, [&](const QByteArray& b) { heard += b; });
    services.ports.set(QStringLiteral("COM5"), pty.deviceName());
    platform::SerialPort port(services.ports);
    cards::SerialDeskReader reader(port, services.clock);

    ASSERT_TRUE(reader.open(QStringLiteral("COM5")).ok());
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.baudRate(), 9600);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !heard.isEmpty(); }, 5000));
    EXPECT_FALSE(reader.readCard());
    EXPECT_FALSE(reader.writeCard());
    EXPECT_FALSE(reader.exchange("QMVCHILP"));
    // Gives late bytes time to arrive. Without it the comparison below could pass before something
    // sent by the three refused calls had been heard.
    QTest::qWait(50);
    EXPECT_EQ(heard, QByteArray("\r"));

    EXPECT_FALSE(reader.open(QStringLiteral("/nonexistent/tty")).ok());
}

}  // namespace
