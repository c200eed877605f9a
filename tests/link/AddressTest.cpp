// The link's pure pieces: the stored address forms, the link files, the receive buffer's limits.
#include "link/ConnectionString.h"
#include "link/LineErrors.h"
#include "link/LinkSettings.h"
#include "link/ReceiveBuffer.h"

#include "Printing.h"
#include "TempWorkFolder.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace comlink;
using Kind = LinkAddress::Kind;

// Zeros in front are dropped from the address parts and from the port number, while portText keeps
// the digits as stored: 0502 gives port 502 and text "0502". A device name is cut after its eight
// characters, so ZULAN-07xyz is ZULAN-07, and with no port given 1001 is used.
TEST(ConnectionString, EveryStoredFormNamesItsLink) {
    struct Case { const char* text; Kind kind; const char* deviceOrHost; quint16 port; const char* portText; };
    const Case cases[] = {
        {"0", Kind::NotConfigured, "", 0, ""},
        {"COM3", Kind::Serial, "COM3", 0, ""},
        {"TCP:192.168.001.010:1001", Kind::Tcp, "192.168.1.10", 1001, "1001"},
        {"TCP:010.000.000.001:0502", Kind::Tcp, "10.0.0.1", 502, "0502"},
        {"TCP:192.168.001.000:0023", Kind::Tcp, "192.168.1.0", 23, "0023"},
        {"TCP:ZULAN-07", Kind::Tcp, "ZULAN-07", 1001, "1001"},
        {"TCP:ZULAN-07xyz", Kind::Tcp, "ZULAN-07", 1001, "1001"},
        {"com3", Kind::None, "", 0, ""},     // the forms are matched as stored, upper case
        {"", Kind::None, "", 0, ""},
        {"00", Kind::None, "", 0, ""},
        {"LAN1", Kind::None, "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LinkAddress a = parseConnectionString(QString::fromLatin1(c.text));
        EXPECT_EQ(a.kind, c.kind);
        // Only a serial link fills the device; for the other kinds the host is compared, which is
        // empty where no link is named.
        EXPECT_EQ(a.kind == Kind::Serial ? a.device : a.host, QString::fromLatin1(c.deviceOrHost));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.portText, QString::fromLatin1(c.portText));
    }
}

TEST(LinkFiles, StartUpReadsTheLinkFilesAsTheWizardsWriteThem) {
    struct Case {
        const char* name;
        // An empty value means that the file is not created at all, so these cases test a missing
        // file, not an empty one.
        QByteArray vireoSer, serverTcp, modemSer, modemBps;   // empty: no file
        const char* connection; int linkBaud; const char* modemPort; const char* modemInit; int modemBaud;
    };
    // A link speed of br19200 gives 17, and 10 stands where no file sets one. When server.tcp
    // holds a TCP address it replaces the connection but not the speed, which still comes from
    // VIREO.SER. The modem's port is the first four characters of modem.ser and the rest is its
    // init string; without modem.bps neither is taken over.
    const Case cases[] = {
        {"no files", "", "", "", "", "0", 10, "0", "0", 10},
        // The wizard writes its "\r\n" through a text stream, so the port line ends CR CR LF.
        {"serial at 19200", "COM3\r\r\nbr19200", "", "", "", "COM3", 17, "0", "0", 10},
        {"serial at 2400", "COM12\r\r\nbr2400", "", "", "", "COM1", 10, "0", "0", 10},
        // A CR alone or a LF ends the port line too, and a byte-order mark is no part of the port.
        {"a CR alone", "COM3\rbr19200", "", "", "", "COM3", 17, "0", "0", 10},
        {"CR LF after a byte-order mark", "\xEF\xBB\xBF" "COM3\r\nbr19200", "", "", "", "COM3", 17, "0", "0", 10},
        {"TCP in vireo.ser", "TCP:192.168.001.010:1001xx\r\nbr19200", "", "", "", "TCP:192.168.001.010:1001", 17,
         "0", "0", 10},
        {"server.tcp wins", "COM3\r\r\nbr19200", "TCP:ZULAN-07", "", "", "TCP:ZULAN-07", 17, "0", "0", 10},
        {"server.tcp not TCP", "COM3\r\r\nbr19200", "COM5", "", "", "COM3", 17, "0", "0", 10},
        {"modem", "COM1\r\r\nbr2400", "", "COM2&D2&C1X0Q0V1E0S0=0", "17", "COM1", 10, "COM2",
         "&D2&C1X0Q0V1E0S0=0", 17},
        {"modem without speed file", "", "", "COM2&D2", "", "0", 10, "0", "0", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices t;
        if (!c.vireoSer.isEmpty()) t.tmp.write("VIREO.SER", c.vireoSer);
        if (!c.serverTcp.isEmpty()) t.tmp.write("server.tcp", c.serverTcp);
        if (!c.modemSer.isEmpty()) t.tmp.write("modem.ser", c.modemSer);
        if (!c.modemBps.isEmpty()) t.tmp.write("modem.bps", c.modemBps);
        const LinkSettings s = loadLinkFiles(t.tmp.folder(), t.log);
        EXPECT_EQ(s.connectionString, QString::fromLatin1(c.connection));
        EXPECT_EQ(s.linkBaud, c.linkBaud);
        EXPECT_EQ(s.modemPort, QString::fromLatin1(c.modemPort));
        EXPECT_EQ(s.modemInitString, QString::fromLatin1(c.modemInit));
        EXPECT_EQ(s.modemBaud, c.modemBaud);
    }
    // Text that is no number gives the caller's default.
    EXPECT_EQ(storedInt("2500", 3000), 2500);
    EXPECT_EQ(storedInt("tre", 3000), 3000);
}

TEST(ReceiveBuffer, NeverHoldsMoreThanItsSize) {
    ReceiveBuffer b;
    // Filled one character at a time because that is how the serial side appends; the first
    // character past the limit is refused and the size stays.
    for (int i = 0; i < ReceiveBuffer::kSerialLimit; ++i) ASSERT_TRUE(b.appendSerial('x'));
    EXPECT_FALSE(b.appendSerial('x'));
    EXPECT_EQ(b.size(), 199998);
    // Adds the closing '*', for which the serial limit leaves one place free.
    b.closeReply();
    EXPECT_EQ(b.size(), 199999);   // with its zero: 200,000
    EXPECT_TRUE(b.bytes().endsWith('*'));

    b.clear();
    EXPECT_EQ(b.appendTcp(QByteArray(150000, 'a')), 150000);
    // The return value is the number of bytes taken: with 150000 held, 49999 of the 60000 fit and
    // the rest are not stored.
    EXPECT_EQ(b.appendTcp(QByteArray(60000, 'b')), 49999);
    EXPECT_EQ(b.size(), ReceiveBuffer::kTcpLimit);
    // A full buffer takes nothing and says so with 0.
    EXPECT_EQ(b.appendTcp("c"), 0);
}

TEST(ReceiveBuffer, LineEndsAndRefusal) {
    ReceiveBuffer b;
    b.appendTcp("\r\n$/KD12\r\n*");
    // Line ends go wherever they stand, in front of the reply as well as before its closing '*'.
    b.stripLineEnds();
    EXPECT_EQ(b.bytes(), QByteArray("$/KD12*"));
    EXPECT_FALSE(b.isRefusal());
    b.clear();
    b.appendTcp("$/?*");
    EXPECT_TRUE(b.isRefusal());
}

// The errors are passed with Parity first, yet the texts come out with Break first: the order of
// the boxes does not follow the order of the argument.
TEST(LineErrors, BoxesComeInTheirFixedOrder) {
    EXPECT_EQ(lineErrorTexts({LineError::Parity, LineError::Break, LineError::Overrun}),
              QStringList({"Break detected", "Overrun error", "Parity error"}));
    EXPECT_EQ(lineErrorText(LineError::DeviceTimeOut), "Device timeout");
}
