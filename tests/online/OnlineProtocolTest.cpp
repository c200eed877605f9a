// The text rules of the online service: what is signed, the check value, the login reply, the URL text.
#include "online/OnlineConfig.h"
#include "online/OnlineHosts.h"
#include "online/OnlineProtocol.h"
#include "online/OnlineSecrets.h"
#include "online/OnlineUrl.h"
#include "platform/Codec.h"
#include "platform/IniFile.h"

#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>


using namespace online;

namespace {
// With all seeds zero the check bytes come from the text alone, so a vector can be worked out by
// hand.
const OnlineSecrets kZeroSeeds{0, 0, 0};
// 'V' is 0x56 and 'L' is 0x4C, the digits an address without a query shows as A and B below.
const OnlineSecrets kSeedsVLN{'V', 'L', 'N'};

// Signs a GET address in two steps: first the covered part, then the token over key, part and
// whole address. A covered part that is empty still counts as present and is signed; a missing one
// gives the marker text, which matches no expected token, so the comparison fails instead of an
// empty optional being read.
QByteArray signGet(const QByteArray& key, const QByteArray& url, const OnlineSecrets& s) {
    const auto q = signedQuery(url, Method::Get);
    return q ? seckeyToken(key, *q, url, s) : QByteArray("<nothing signed>");
}
}  // namespace

TEST(SeckeyToken, KnownVectors) {
    struct Case {
        const char* name;
        QByteArray key, url;
        OnlineSecrets seeds;
        // Sixteen characters: four of the key, A as two hex digits, the other four of the key, B,
        // "00", then C. AB1204CD34720040 splits into AB12, 04, CD34, 72, 00, 40.
        QByteArray token;
    };
    // A takes the query's characters at even positions, B those at odd ones. For "?p=1234" with
    // seeds 0, A = '?' ^ '=' ^ '2' ^ '4' = 0x04 and B = 'p' ^ '1' ^ '3' = 0x72. C of that case is
    // the XOR of the fourteen token characters before it, 0x01, with that of the address
    // characters "/che", 0x41, giving 0x40. "h/x.asp?ab" ends before that stretch, so its C, 0x76,
    // comes from the token characters alone.
    const Case cases[] = {
        {"message check, seeds 0", "AB12CD34", "srv.example/vol/checkMsg.asp?p=1234", kZeroSeeds, "AB1204CD34720040"},
        // "?abc": A = '?' ^ 'b' = 0x5D, B = 'a' ^ 'c' = 0x02.
        {"four-character query", "AB12CD34", "srv.example/vol/t.asp?abc", kZeroSeeds, "AB125DCD34020067"},
        {"seeds enter A, B and C", "K1K2K3K4", "srv.example/vol/x.asp?abcd", kSeedsVLN, "K1K26FK3K44E0050"},
        {"no query: A and B stay at their seeds", "AB12CD34", "srv.example/vol/log.asp", kSeedsVLN,
         "AB1256CD344C0071"},
        {"cloud command signs from the '?' on", "AB12CD34", "box.example/srv/cli?cmd=10203&ac=K", kSeedsVLN,
         "AB1237CD34270006"},
        {"url shorter than the area", "AB12CD34", "h/x.asp?ab", kZeroSeeds, "AB125DCD34610076"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signGet(c.key, c.url, c.seeds), c.token);
    }
}

TEST(SeckeyToken, CheckByteCCoversExactlyUrlCharacters16To19) {
    const QByteArray base = signGet("AB12CD34", "srv.example/vol/abcd.asp?p=1", kZeroSeeds);
    // Characters 16 to 19 (indices 15 to 18) lie in the area; the first 15 are under the token and its NUL,
    // character 20 is past the area.
    const std::pair<QByteArray, bool> variants[] = {
        {"srv.example/volXabcd.asp?p=1", true},  {"srv.example/vol/abXd.asp?p=1", true},
        {"srv.example/vol/abcX.asp?p=1", false}, {"srv.example/voX/abcd.asp?p=1", false},
        {"srv.example/vXl/abcd.asp?p=1", false}, {"Xrv.example/vol/abcd.asp?p=1", false},
    };
    for (const auto& [url, changes] : variants) {
        const QByteArray token = signGet("AB12CD34", url, kZeroSeeds);
        // The variants keep the key, the seeds and the query "?p=1", so everything before C must
        // stay as it was.
        EXPECT_EQ(token.left(14), base.left(14)) << url.toStdString();
        // Replacing one operand of an XOR by a different one changes the result, so a change
        // inside the area cannot go unseen by chance.
        EXPECT_EQ(token.right(2) != base.right(2), changes) << url.toStdString();
    }
}

TEST(SignedQuery, PartCoveredByTheCheckValue) {
    struct Case {
        QByteArray url;
        Method method;
        // Empty and nullopt differ: with "" the address is still signed and A and B keep their
        // seeds, with nullopt there is nothing to sign.
        std::optional<QByteArray> query;
    };
    const Case cases[] = {
        {"h/vol/a.asp?p=1&q=2", Method::Get, "?p=1&q=2"},
        {"h/vol/a.asp", Method::Get, ""},
        {"h/vol/a.asp?x=b.asp", Method::Get, "?x=b.asp"},       // the first ".asp" counts
        {"h/servlet/cli?cmd=1&ac=k", Method::Get, "?cmd=1&ac=k"},
        {"h/cli/abilitazioni.php?cm=1", Method::Get, "?cm=1"},  // GET: no ".php" rule, the "?" rule applies
        {"h/index.html", Method::Get, std::nullopt},
        {"h/vol/authUp.asp", Method::Post, ""},
        {"h/cli/report.php?cm=1", Method::Post, "?cm=1"},
        {"h/servlet/cli?cmd=1", Method::Post, std::nullopt},     // POST: no "?" rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(signedQuery(c.url, c.method), c.query);
    }
    // The token opens the query with '?' when the address has none and joins an existing one with
    // '&'.
    EXPECT_EQ(withSeckey("h/vol/log.asp", "AB1256CD344C0071"), QByteArray("h/vol/log.asp?seckey=AB1256CD344C0071"));
    EXPECT_EQ(withSeckey("h/cli?cmd=1", "AB1256CD344C0071"), QByteArray("h/cli?cmd=1&seckey=AB1256CD344C0071"));
    // A key character that would break the query travels escaped.
    EXPECT_EQ(withSeckey("h/a.asp", "A&12"), QByteArray("h/a.asp?seckey=A%2612"));
}

TEST(OnlineLoginText, ReplyFormAndLoginRequest) {
    struct Case {
        QByteArray reply;
        std::optional<QByteArray> key;
    };
    // The commas must stand at indices 2, 5 and 8. "AB12,CD,34," is long enough but has '1' at
    // index 2; a line end after the eleventh character does no harm.
    const Case replies[] = {
        {"AB,12,CD,34", "AB12CD34"},
        {"x7,Q2,p0,9Z\r\n", "x7Q2p09Z"},
        {"AB,12;CD,34", std::nullopt},
        {"AB12,CD,34,", std::nullopt},
        {"AB,12,CD,", std::nullopt},  // too short to hold a whole key
        {"", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& c : replies) {
        SCOPED_TRACE(c.reply.toStdString());
        EXPECT_EQ(sessionKeyFromLoginReply(c.reply), c.key);
    }

    OnlineHosts hosts;
    hosts.onlineService = QStringLiteral("main.test");
    // An address with "/vol/" logs in at its own host, keeping port and scheme; the cloud address
    // below has no such folder and falls back to hosts.onlineService.
    EXPECT_EQ(loginRequest("srv.test:8080/vol/checkMsg.asp?p=1", hosts, "0042"),
              QByteArray("srv.test:8080/vol/auth.asp?p=0042"));
    EXPECT_EQ(loginRequest("http://srv.test/vol/x.asp", hosts, "0042"), QByteArray("http://srv.test/vol/auth.asp?p=0042"));
    EXPECT_EQ(loginRequest("box.test/servlet/cli?cmd=1", hosts, "12 4"), QByteArray("main.test/vol/auth.asp?p=12%204"));
}

TEST(OnlineUrlText, QueryValuesAndWireForm) {
    // A '%' is plain data here and becomes %25, while wireText below keeps a valid escape as it
    // is.
    EXPECT_EQ(queryValue(QString::fromUtf8("a b&c=d/é~-_.?#%+,:\t\"{}")),
              QByteArray("a%20b%26c=d/%E9~-_.?%23%25+,:%09%22%7B%7D"));

    struct Case {
        const char* name;
        QString url;
        QByteArray wire;
    };
    const Case cases[] = {
        {"well-formed text stays", "h:81/vol/a.asp?x=%2F%25&y=a,b;c:d@e[f]", "h:81/vol/a.asp?x=%2F%25&y=a,b;c:d@e[f]"},
        {"escapes of unreserved characters open", "h/a.asp?x=%41%7e%2d", "h/a.asp?x=A~-"},
        {"escape digits upper-cased", "h/a.asp?x=%2f%e9", "h/a.asp?x=%2F%E9"},
        {"blank, quote, braces, hash escaped", "h/a.asp?x=a b\"{|}#", "h/a.asp?x=a%20b%22%7B%7C%7D%23"},
        {"stray percent escaped", "h/a.asp?x=50%&y=%4", "h/a.asp?x=50%25&y=%254"},
        {"non-ASCII as Windows-1252", QString::fromUtf8("h/a.asp?x=è€"), "h/a.asp?x=%E8%80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wireText(c.url), c.wire);
        // A second pass must change nothing: "%4" becomes "%254", whose "%25" is by then a valid
        // escape and stays.
        EXPECT_EQ(wireText(QString::fromLatin1(c.wire)), c.wire);
    }
}

TEST(OnlineSettings, ProxyPortAndOverrides) {
    // Outer blanks are dropped; text that is not wholly a number from 1 to 65535 gives 80.
    const std::pair<const char*, quint16> ports[] = {{"abc", 80}, {"", 80}, {"8080", 8080}, {" 3128 ", 3128},
                                                     {"0", 80},   {"70000", 80}, {"-1", 80}, {"81x", 80}};
    for (const auto& [text, port] : ports) {
        OnlineConfig c;
        c.proxyPort = QString::fromLatin1(text);
        EXPECT_EQ(c.proxyPortNumber(), port) << text;
    }
    OnlineConfig manual;
    manual.proxyAuto = false;
    EXPECT_FALSE(manual.usesManualProxy());  // no host: the system's settings
    manual.proxyHost = QStringLiteral("proxy.test");
    EXPECT_TRUE(manual.usesManualProxy());

    support::TempWorkFolder tmp;
    // The blank Cloud value must leave the default host in place, not an empty one.
    tmp.write("winvirfree.ini", "[Data]\r\n[Hosts]\r\nOnlineService=127.0.0.1:8081\r\nCloud= \r\n"
                                "[Online]\r\nSeeds=xyz\r\n");
    platform::IniFile ini(tmp.file("winvirfree.ini"));
    ASSERT_TRUE(ini.load().ok());
    const OnlineHosts hosts = OnlineHosts::fromIni(ini);
    EXPECT_EQ(hosts.onlineService, "127.0.0.1:8081");
    EXPECT_EQ(hosts.cloud, OnlineHosts().cloud);
    const OnlineSecrets seeds = OnlineSecrets::fromIni(ini);
    EXPECT_EQ(seeds.seedA, 'x');
    EXPECT_EQ(seeds.seedC, 'z');
    // Two characters are too few for three seeds, so seedA also returns to its default instead of
    // taking 'x'. The new value is read from the same object without another load.
    ini.writeString("Online", "Seeds", "xy");
    EXPECT_EQ(OnlineSecrets::fromIni(ini).seedA, OnlineSecrets().seedA);
}

// A refused id is told with at most twenty characters of it: a character written as two UTF-16 units at the cut goes
// whole or not at all, never half.
TEST(OnlineUrlText, ARefusedIdIsCutAtWholeCharacters) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
    struct Case {
        const char* name;
        QString id;
        QString shown;
    };
    // The limit counts UTF-16 units, not characters. Nineteen digits and the pair make 21 units,
    // so the last case is cut although it shows only twenty characters; eighteen digits and the
    // pair fill the twenty exactly.
    const Case cases[] = {
        {"twenty, whole", QString(20, QLatin1Char('9')), QString(20, QLatin1Char('9'))},
        {"longer, cut at twenty", QString(25, QLatin1Char('9')), QString(20, QLatin1Char('9')) + "..."},
        {"pair across the cut", QString(19, QLatin1Char('9')) + face + "1", QString(19, QLatin1Char('9')) + "..."},
        {"pair just inside", QString(18, QLatin1Char('9')) + face + "1", QString(18, QLatin1Char('9')) + face + "..."},
        {"pair at the end", QString(19, QLatin1Char('9')) + face, QString(19, QLatin1Char('9')) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusedStoredId("UltimoID", c.id), "UltimoID non valido: " + c.shown);
    }
}
