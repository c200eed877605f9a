/*
 * Checks what a station learns at start from small files in its working folder: customer code,
 * edition, titles, link, desk reader, modem and whether to search for an RFID reader. Most tests
 * are tables in which each row fills a fresh folder, makes the call and compares the results, so
 * no file carries over from one row to the next. Values are often preset before a call to show
 * whether it writes or leaves them. Two tests inject read faults to tell an unreadable file from a
 * missing one. The last test swaps the reader library for a scripted probe that looks at the
 * marker file during the search.
 */
#include "shell/CustomerCode.h"
#include "shell/Edition.h"
#include "shell/LinkChoices.h"
#include "shell/RfidReaderSearch.h"

#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QPair>

using namespace shell;

namespace {

using Files = QList<QPair<QString, QByteArray>>;

// An empty list leaves the folder empty, while a pair with empty bytes still makes a file. The
// tests treat these two cases differently.
void put(const support::TempWorkFolder& tmp, const Files& files) {
    for (const auto& f : files) tmp.write(f.first, f.second);
}

}  // namespace

// The order is vol.def, virdesk.def, vireo.cod, and the first one present decides even when it is
// empty. The two bytes of virdesk.def fit first * 100 + second: 12 and 34 give 1234, 0 and 7 give
// 7, and 255 and 255 give 25755, cut to the four characters 2575.
TEST(CustomerCode, FirstFileThatOpensGivesTheCode) {
    const struct {
        const char* name;
        // Contents that hold a zero byte are built with an explicit length. From a plain literal
        // the QByteArray would end at the first zero, so the bytes 0 and 7 would arrive as an
        // empty file.
        Files files;
        // "0000" is the answer when there is no file at all; an empty vol.def gives an empty code
        // instead. A line end read within the limit stays as a single \n, with the \r dropped.
        QString code;
    } cases[] = {
        {"nothing", {}, "0000"},
        {"vol.def, first four of its first line", {{"vol.def", "1234\r\n98765\r\n"}}, "1234"},
        {"vol.def wins over the others", {{"vol.def", "4321"}, {"virdesk.def", "\x0c\x22"}, {"vireo.cod", "9"}}, "4321"},
        {"empty vol.def still counts", {{"vol.def", ""}, {"vireo.cod", "9"}}, ""},
        {"virdesk.def bytes 12 and 34", {{"virdesk.def", QByteArray("\x0c\x22rest", 6)}}, "1234"},
        {"virdesk.def bytes 0 and 7", {{"virdesk.def", QByteArray("\x00\x07", 2)}}, "7"},
        {"virdesk.def bytes 0 and 42", {{"virdesk.def", QByteArray("\x00\x2a", 2)}}, "42"},
        {"virdesk.def 255 255 is cut", {{"virdesk.def", "\xff\xff"}}, "2575"},
        {"virdesk.def wins over vireo.cod", {{"virdesk.def", QByteArray("\x00\x05", 2)}, {"VIREO.COD", "42"}}, "5"},
        {"VIREO.COD as the controller writes it", {{"VIREO.COD", "42"}}, "42"},
        {"vireo.cod up to eight characters", {{"vireo.cod", "123456789"}}, "12345678"},
        {"vireo.cod keeps a line end", {{"vireo.cod", "55\r\n"}}, "55\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        put(tmp, c.files);
        EXPECT_EQ(readMachineCodeFiles(tmp.folder()), c.code);
    }
}

// A code, edition or copyright file with a bad sector, or one refused at the start (a link, a folder), is not a
// missing one: no code (rather than one from part of a file or from a file further down the list), no hardware line,
// the built-in copyright; the file and the reason given.
TEST(CustomerCode, AnIdentityFileThatCannotBeReadIsTold) {
    // Readable files that give a code of their own: virdesk.def gives 1234 and vireo.cod 42. If an
    // unreadable vol.def were skipped like a missing one, the code would come out as 1234 and not
    // 0000.
    const Files files = {{"virdesk.def", QByteArray("\x0c\x22", 2)}, {"vireo.cod", "42"}};
    // BadSector fails while the contents are read; Link and Folder put something other than a
    // regular file at the name.
    enum Kind { BadSector, Link, Folder };
    const struct {
        Kind kind;
        QString reason;
    } kinds[] = {{BadSector, support::FileFault::reason(support::FileFault::Read)},
                 {Link, "al suo posto c'e' un collegamento simbolico, non seguito"},
                 {Folder, "non e' un file normale, non usato"}};
    for (const auto& k : kinds) {
        for (const char* name : {"vol.def", "virdesk.def", "vireo.cod", "hardware.txt", "vireo.cop"}) {
            SCOPED_TRACE(testing::Message() << name << " " << k.reason.toStdString());
            support::TempWorkFolder tmp;
            // vireo.cod is written alone, because a virdesk.def beside it would end the search
            // before the bad file was reached. For virdesk.def nothing is written here.
            if (QByteArray(name) == "vireo.cod") tmp.write("vireo.cod", "42");
            else if (QByteArray(name) != "virdesk.def") put(tmp, files);
            // Frees the name, since neither QFile::link nor mkdir replaces an existing entry. The
            // result is ignored because for most names there is nothing to remove.
            QFile::remove(tmp.file(name));
            // 5678 appears in no expected value, so a code taken from the damaged file or through
            // the link would show up at once.
            if (k.kind == BadSector) tmp.write(name, "5678\r\n");
            if (k.kind == Link) {
                tmp.write("elsewhere.txt", "5678\r\n");
                ASSERT_TRUE(QFile::link(tmp.file("elsewhere.txt"), tmp.file(name)));
            }
            if (k.kind == Folder) {
                ASSERT_TRUE(QDir(tmp.path()).mkdir(name));
            }
            // One list goes through all three calls. The single entry expected below shows that
            // the bad file is reported once and that the other readers add nothing for files that
            // are merely missing.
            QStringList unread;
            QString code;
            std::optional<QString> hardware;
            CopyrightTitles titles;
            {
                // The fault lasts only for this block. For a link or a folder it is set on the
                // name "none", which matches no file here, so the entry in the folder is itself
                // the cause of the failure.
                const support::FileFault bad(k.kind == BadSector ? QString::fromLatin1(name) : QString("none"),
                                             support::FileFault::Read, 0);
                code = readMachineCodeFiles(tmp.folder(), &unread);
                hardware = readHardwareFile(tmp.folder(), &unread);
                titles = buildCopyrightTitles(tmp.folder(), "WinVirFree r.01", &unread);
            }
            // Must be an ASSERT: the next check indexes the first entry.
            ASSERT_EQ(unread.size(), 1);
            EXPECT_TRUE(unread[0].contains(name) && unread[0].contains(k.reason)) << unread[0].toStdString();
            // Only a bad code file costs the code. With hardware.txt or vireo.cop bad, virdesk.def
            // is still read and gives 1234.
            const bool codeFile = QByteArray(name).endsWith(".def") || QByteArray(name) == "vireo.cod";
            EXPECT_EQ(code, codeFile ? "0000" : "1234");
            EXPECT_EQ(hardware, std::nullopt);
            EXPECT_FALSE(titles.customCopyright);
        }
    }
}

TEST(CustomerCode, SecondPassAppliesTheTeskRangeAndTheCloudCodes) {
    const struct {
        const char* name;
        // The code 5123 shows the order of the rules. Under ZUBOX, unforced, it turns the edition
        // to Tesk and beats the online code 1234; with the edition forced, ZUBOX stays and 1234
        // wins.
        QString fileCode, edition;
        bool forceHD;
        // For a cloud edition the online code comes first, and "0000" there counts as none, so the
        // typed 0815 is used. Outside the cloud editions both are ignored.
        QString fluvexCM, codCliente;
        QString code, settledEdition;
    } cases[] = {
        {"cloud edition, typed code", "4321", "ZUBOX", false, "0000", "0815", "0815", "ZUBOX"},
        {"cloud edition, online code", "4321", "FLUVEXA", false, "1234", "0815", "1234", "FLUVEXA"},
        {"Tesk code turns the cloud edition", "5123", "ZUBOX", false, "1234", "0815", "5123", "Tesk"},
        {"forced edition keeps the cloud code", "5123", "ZUBOX", true, "1234", "0815", "1234", "ZUBOX"},
        {"other editions keep the file code", "0042", "Vireo", false, "1234", "0815", "0042", "Vireo"},
        {"no FLUVEXA range here", "1500", "Vireo", false, "0000", "0000", "1500", "Vireo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettledCode s = settleMachineCode(c.fileCode, c.edition, c.forceHD, c.fluvexCM, c.codCliente);
        EXPECT_EQ(s.machineCode, c.code);
        EXPECT_EQ(s.editionName, c.settledEdition);
    }
}

TEST(CustomerCode, EditionFromSettingsRangesHardwareFileAndArgument) {
    const struct {
        const char* name;
        // Filled by position: the edition from the settings, the forced flag, the customer code,
        // the line of hardware.txt if there is one, and the program argument. The flag switches
        // off the code ranges but not hardware.txt, and a keyword argument beats both the settings
        // and the ranges.
        EditionInputs in;
        QString edition;
        // Not the same as the edition being Vireo: the argument SCARICO keeps the name Vireo but
        // turns this layout off.
        bool vireoLayout;
    } cases[] = {
        {"plain start", {"Vireo", false, "0042", {}, ""}, "Vireo", true},
        {"Tesk range", {"ZUBOX", false, "5123", {}, ""}, "Tesk", false},
        {"forced: hd decides", {"Vireo", true, "5123", {}, ""}, "Vireo", true},
        {"FLUVEXA range from Vireo", {"Vireo", false, "1500", {}, ""}, "FLUVEXA", false},
        {"FLUVEXA range leaves ZUBOX", {"ZUBOX", false, "1500", {}, ""}, "ZUBOX", false},
        {"short code 55 is a Tesk code", {"Vireo", false, "55", {}, ""}, "Tesk", false},
        {"short code 15 is a FLUVEXA code", {"Vireo", false, "15", {}, ""}, "FLUVEXA", false},
        {"500 lies below the range", {"Vireo", false, "500", {}, ""}, "Vireo", true},
        {"5 lies below the range", {"Vireo", false, "5", {}, ""}, "Vireo", true},
        {"hardware.txt names the edition", {"Vireo", true, "0042", QString("ZUBOX"), ""}, "ZUBOX", false},
        {"hardware.txt with a line end", {"Vireo", false, "0042", QString("ZUBOX\n"), ""}, "ZUBOX\n", false},
        {"argument in any case", {"Vireo", false, "0042", {}, "zubox"}, "ZUBOX", false},
        {"starred keyword", {"Vireo", false, "0042", {}, "*TESK"}, "Tesk", false},
        {"TQ55", {"Vireo", false, "0042", {}, "tq55"}, "TARN TQ55", false},
        {"FLUVEX", {"Vireo", false, "0042", {}, "FLUVEX"}, "FLUVEXA", false},
        {"KDX", {"Vireo", false, "0042", {}, "*kdx"}, "ZUBOX KDX", false},
        {"argument VIREO over hd", {"Tesk", false, "0042", {}, "VIREO"}, "Vireo", true},
        {"keyword beats the Tesk range", {"Vireo", false, "5123", {}, "ZUBOX"}, "ZUBOX", false},
        {"other argument: named layout of Vireo", {"Vireo", false, "0042", {}, "SCARICO"}, "Vireo", false},
        {"unnamed edition from hd", {"Teskold", false, "0042", {}, ""}, "Teskold", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The ranges are no plain numeric interval. 55 and 5123 both count as Tesk while 500,
        // which lies between them, does not, so turning the code into a number before the test
        // would change the outcome.
        const EditionChoice e = chooseEdition(c.in);
        EXPECT_EQ(e.editionName, c.edition);
        EXPECT_EQ(e.vireoLayout, c.vireoLayout);
    }
}

TEST(CustomerCode, HardwareFileIsReadAsABoundedLine) {
    support::TempWorkFolder tmp;
    // Without the file the result is an empty optional, which is not the same as an empty line.
    EXPECT_FALSE(readHardwareFile(tmp.folder()));
    tmp.write("HARDWARE.TXT", "ZUBOX KDX\r\nmore");
    // Text after the first line is dropped but its \n is kept. That is why the edition table has a
    // row for "ZUBOX\n".
    EXPECT_EQ(readHardwareFile(tmp.folder()), QString("ZUBOX KDX\n"));
    tmp.write("HARDWARE.TXT", "ZUBOX ORSA PUMPS 2024 edition");
    // The line is cut at 18 characters, here in the middle of 2024.
    EXPECT_EQ(readHardwareFile(tmp.folder()), QString("ZUBOX ORSA PUMPS 2"));
}

TEST(CustomerCode, TitlesAndCaption) {
    support::TestServices s;
    const QString title = programVersionTitle(" WinVirFree");
    EXPECT_EQ(title, " WinVirFree r.01.15.05");
    // An overlong name is shortened to make room for the version, so the version survives whole at
    // the end.
    EXPECT_EQ(programVersionTitle(QString(90, 'x')).size(), kProgramVersionTitleMax);
    EXPECT_TRUE(programVersionTitle(QString(90, 'x')).endsWith(" r.01.15.05"));

    CopyrightTitles builtIn = buildCopyrightTitles(s.tmp.folder(), title);
    EXPECT_FALSE(builtIn.customCopyright);
    EXPECT_EQ(builtIn.reportTitleLine, title + " - " + kBuiltInCopyright);

    s.tmp.write("vireo.cop", QByteArray(60, 'C'));
    const QString longTitle = programVersionTitle("ZuBoX Kedax Fuel Control Client");
    CopyrightTitles custom = buildCopyrightTitles(s.tmp.folder(), longTitle);
    EXPECT_TRUE(custom.customCopyright);
    EXPECT_EQ(custom.copyrightText, QString(48, 'C'));
    EXPECT_EQ(custom.reportTitleLine, (longTitle + " - " + QString(48, 'C')).left(80));
    EXPECT_EQ(custom.reportTitleLine.size(), 80);
    s.tmp.write("vireo.cop", "Fleet Srl\r\n");
    EXPECT_EQ(buildCopyrightTitles(s.tmp.folder(), title).copyrightText, "Fleet Srl\n");

    EXPECT_EQ(windowCaption("WinVirFree", "1234", s.system), "WinVirFree r.01.15.05 (1234) mario-UFFICIO1");
}

TEST(LinkChoices, LinkFilesWithAndWithoutLineEnds) {
    const struct {
        const char* name;
        Files files;
        // "0" means that no link file was found. An unknown first line such as XYZ gives an empty
        // string instead, and the serial device then keeps its value.
        QString connection;
        // Comes from the second line of vireo.ser and stays unset without that file. Exactly
        // br19200 gives 17; any other second line tried here, one followed by a line end or a
        // missing one gives 10.
        std::optional<int> speed;
        QString device;
    } cases[] = {
        {"no files", {}, "0", std::nullopt, "COM1"},
        {"port at 19200", {{"vireo.ser", "COM3\r\nbr19200"}}, "COM3", 17, "COM3"},
        {"line end after the speed", {{"vireo.ser", "COM3\r\nbr19200\r\n"}}, "COM3", 10, "COM3"},
        {"2400", {{"vireo.ser", "COM2\r\nbr2400"}}, "COM2", 10, "COM2"},
        {"no second line", {{"vireo.ser", "COM4"}}, "COM4", 10, "COM4"},
        {"TCP address cut at 24", {{"vireo.ser", "TCP192.168.001.010:10001:x\r\nbr19200"}},
         "TCP192.168.001.010:10001", 17, "COM1"},
        {"other first line changes nothing", {{"vireo.ser", "XYZ\r\nbr19200"}}, "", 17, "COM1"},
        {"server.tcp wins, speed from vireo.ser",
         {{"vireo.ser", "COM3\r\nbr19200"}, {"server.tcp", "TCP010.000.000.005:2101"}}, "TCP010.000.000.005:2101", 17,
         "COM3"},
        {"server.tcp alone", {{"SERVER.TCP", "TCP010.000.000.005:2101"}}, "TCP010.000.000.005:2101", std::nullopt,
         "COM1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        put(tmp, c.files);
        LinkChoices choices;
        // Preset so that the rows show when the device is replaced: a COM name in vireo.ser does
        // it, a TCP address leaves COM1.
        choices.serialDeviceName = "COM1";
        readLinkChoice(tmp.folder(), choices);
        EXPECT_EQ(choices.connectionString, c.connection);
        EXPECT_EQ(choices.linkSpeed, c.speed);
        EXPECT_EQ(choices.serialDeviceName, c.device);
        if (c.connection != "0") {
            EXPECT_EQ(choices.linkPanelText, c.connection);
        }
    }
}

TEST(LinkChoices, DeskReaderAndModemFiles) {
    const struct {
        const char* name;
        Files files;
        // The first four characters of modem.ser are the port and the rest is the init string, so
        // COM2AT gives COM2 and AT. Without modem.bps both stay "0". The desk reader kind also
        // becomes the serial device, except for CHIPDRIVE.
        QString kind, device, modemPort, modemInit;
        int modemSpeed;
        bool logged;
    } cases[] = {
        {"nothing", {}, "0", "COM1", "0", "0", 10, false},
        {"serial desk reader", {{"virdesk.ser", "COM5"}}, "COM5", "COM5", "0", "0", 10, false},
        {"CHIPDRIVE keeps the port", {{"virdesk.ser", "CHIPDRIVE"}}, "CHIPDRIVE", "COM1", "0", "0", 10, false},
        {"kind cut at nine", {{"virdesk.ser", "VirDeskCLX2"}}, "VirDeskCL", "VirDeskCL", "0", "0", 10, false},
        {"modem", {{"modem.ser", "COM2&D2&C1X0Q0V1E0S0=0"}, {"modem.bps", "17"}}, "0", "COM1", "COM2",
         "&D2&C1X0Q0V1E0S0=0", 17, false},
        {"modem speed with a line end", {{"modem.ser", "COM2AT"}, {"modem.bps", "17\r\n"}}, "0", "COM1", "COM2", "AT",
         17, false},
        {"modem.ser without modem.bps", {{"modem.ser", "COM2AT"}}, "0", "COM1", "0", "0", 10, false},
        {"speed that is no number", {{"modem.ser", "COM2AT"}, {"modem.bps", "fast"}}, "0", "COM1", "COM2", "AT", 10,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        put(s.tmp, c.files);
        LinkChoices choices;
        choices.serialDeviceName = "COM1";
        // A value no row expects. It shows that the speed is set to 10 even when there are no
        // modem files.
        choices.modemSpeed = 99;
        readDeskReaderKind(s.tmp.folder(), choices);
        readModemChoice(s.tmp.folder(), s.log, choices);
        EXPECT_EQ(choices.deskReaderKind, c.kind);
        EXPECT_EQ(choices.serialDeviceName, c.device);
        EXPECT_EQ(choices.modemPort, c.modemPort);
        EXPECT_EQ(choices.modemInitString, c.modemInit);
        EXPECT_EQ(choices.modemSpeed, c.modemSpeed);
        // The log file exists only if something was logged, which here happens just for a speed
        // that is not a number.
        EXPECT_EQ(s.tmp.exists("VIREO.LOG"), c.logged);
    }
}

// A choice file with a bad sector is not a missing or a shorter one: the values in force stay, and the file and the
// system's reason are given for the user.
TEST(LinkChoices, AFileThatCannotBeReadChangesNothingAndIsTold) {
    const Files files = {{"vireo.ser", "COM3\r\nbr19200"},
                         {"server.tcp", "TCP010.000.000.005:2101"},
                         {"virdesk.ser", "COM5"},
                         {"modem.ser", "COM2AT"},
                         {"modem.bps", "17"}};
    const struct {
        const char* file;
        // Byte position of the fault. COM3 with its line end fills bytes 0 to 5 of vireo.ser, so 6
        // is the start of the speed line; in modem.bps, position 1 lies behind the first digit,
        // where a partial read would give 1 instead of 17.
        qint64 at;
    } cases[] = {{"vireo.ser", 6}, {"server.tcp", 0}, {"virdesk.ser", 0}, {"modem.ser", 0}, {"modem.bps", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        support::TestServices s;
        put(s.tmp, files);
        LinkChoices choices;
        // These presets differ from what the files hold, so a value left in force can be told from
        // one that was read.
        choices.connectionString = "TCP001.002.003.004:1";
        choices.linkPanelText = "in force";
        choices.serialDeviceName = "COM1";
        choices.deskReaderKind = "CHIPDRIVE";
        choices.modemPort = "COM9";
        choices.modemSpeed = 99;
        {
            const support::FileFault bad(QString::fromLatin1(c.file), support::FileFault::Read, c.at);
            readLinkChoice(s.tmp.folder(), choices);
            readDeskReaderKind(s.tmp.folder(), choices);
            readModemChoice(s.tmp.folder(), s.log, choices);
        }
        // The three readers add to the same list. One entry means that the undamaged files were
        // read without complaint.
        ASSERT_EQ(choices.unread.size(), 1);
        EXPECT_TRUE(choices.unread[0].contains(QLatin1String(c.file)) &&
                    choices.unread[0].contains(support::FileFault::reason(support::FileFault::Read)))
            << choices.unread[0].toStdString();
        const QString file = QString::fromLatin1(c.file);
        const bool modem = file.startsWith("modem");
        if (file == "vireo.ser") {
            // server.tcp is still read and wins as it would.
            EXPECT_EQ(choices.connectionString, "TCP010.000.000.005:2101");
            // The speed comes only from vireo.ser, so it stays unset although the address from
            // server.tcp is taken.
            EXPECT_EQ(choices.linkSpeed, std::nullopt);
        } else if (file == "server.tcp") {
            // The good vireo.ser replaces the preset address; the failed server.tcp does not undo
            // that.
            EXPECT_EQ(choices.connectionString, "COM3");
        }
        EXPECT_EQ(choices.deskReaderKind, file == "virdesk.ser" ? "CHIPDRIVE" : "COM5");
        // The modem files count as a pair: if either one is unreadable, both port and speed keep
        // their old values, even though the other file could be read.
        EXPECT_EQ(choices.modemPort, modem ? "COM9" : "COM2");
        EXPECT_EQ(choices.modemSpeed, modem ? 99 : 17);
    }
}

namespace {

// Replaces the reader library with a fixed result and notes what the folder looked like while the
// search ran.
class ScriptedProbe final : public RfDeskReaderProbe {
public:
    explicit ScriptedProbe(const support::TempWorkFolder& tmp, bool found) : m_tmp(tmp), m_found(found) {}
    bool openRfDeskLibrary() override {
        ++calls;
        // Has to be sampled inside the call, because the marker is gone again once the search
        // returns.
        markerDuringSearch = m_tmp.folder().exists(kRfidSearchMarker);
        return m_found;
    }
    int calls = 0;
    bool markerDuringSearch = false;

private:
    // Held by reference, so the folder must outlive the probe.
    const support::TempWorkFolder& m_tmp;
    bool m_found;
};

}  // namespace

TEST(RfidReaderSearch, MarkerAsksSearchRunsUnderTheMarker) {
    const struct {
        const char* name;
        bool marker;
        // 0 means that no answer is queued, for rows in which no question may appear.
        int answer;  // to message 640
        QString ricercaRfid;
        bool found;
        int searches;
        // The expected return value. It is false only when a search ran and found nothing; without
        // a search it is true.
        bool shown;
        // The answer to the question overwrites the setting: Ok turns NO into SI and starts a
        // search, Cancel turns SI into NO and prevents it.
        QString savedChoice;
        const char* argument = "";
    } cases[] = {
        {"no search asked", false, 0, "NO", true, 0, true, "NO"},
        {"search finds the reader", false, 0, "SI", true, 1, true, "SI"},
        {"search finds nothing", false, 0, "SI", false, 1, false, "SI"},
        {"left marker, search again", true, platform::Dialogs::Ok, "NO", false, 1, false, "SI"},
        {"left marker, cancelled", true, platform::Dialogs::Cancel, "SI", false, 0, true, "NO"},
        // Nobody to ask: the question waits, marker and choice as they were, no search.
        {"left marker, unattended run", true, 0, "SI", false, 0, true, "SI", "SONDE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.services.programArgument = QString::fromLatin1(c.argument);
        // The question needs both a leftover marker and an empty program argument, since a run
        // with an argument counts as unattended.
        const bool asked = c.marker && s.services.programArgument.isEmpty();
        if (c.marker) s.tmp.write("noinirfid.txt", "");
        // Queued before the call, because the question comes up inside it.
        if (c.answer) s.dialogs.answer(c.answer);
        ProgramSettings settings{QString(), QString()};
        settings.ricercaRfid = c.ricercaRfid;
        ScriptedProbe probe(s.tmp, c.found);
        EXPECT_EQ(searchRfidReaderAtStart(s.services, "Devo ripetere la ricerca?", settings, probe), c.shown);
        EXPECT_EQ(probe.calls, c.searches);
        if (c.searches) {
            EXPECT_TRUE(probe.markerDuringSearch);
        }
        EXPECT_EQ(settings.ricercaRfid, c.savedChoice);
        EXPECT_EQ(s.dialogs.texts(), asked ? QStringList{"Devo ripetere la ricerca?"} : QStringList{});
        // The list of shown dialogs is empty when nothing was asked, so its front may be read only
        // here.
        if (asked) {
            EXPECT_EQ(s.dialogs.shown().front().caption, "ERROR!");
        }
        // The marker survives only in the unattended run, where the question is still open. After
        // an answer or a finished search it is gone, even if no reader was found.
        EXPECT_EQ(s.tmp.folder().exists(kRfidSearchMarker), c.marker && !asked);
    }
}
