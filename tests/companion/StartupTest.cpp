// The start-up: settings read at the first show and written at the close, the start tables, the customer code
// from the desk template and vol.def, the main-program check and the hidden view.
#include "CompanionFixture.h"
#include "FileFault.h"
#include "Printing.h"
#include "WindowLayout.h"

#include "messages/MessageFile.h"
#include "platform/IniFile.h"
#include "shell/RefusedLines.h"
#include "shell/StartupFiles.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QPlainTextEdit>

#include <sys/resource.h>
#include <unistd.h>

using support::CompanionFixture;

namespace {
using Startup = CompanionFixture;

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString iniValue(const support::TempWorkFolder& tmp, const char* key) {
    platform::IniFile ini(tmp.file("vironline.ini"));
    ini.load();
    return ini.readString("Data", key, "<missing>");
}
}  // namespace

TEST_F(Startup, SettingsAreReadAtTheFirstShowAndWrittenBackAtTheClose) {
    writeSettings("TimeOut=abc\r\nnoZeroKm=SI\r\nFiltraPompa=07\r\nPompa=03\r\nUltimoID=00000042\r\nUltimoID4=00000099\r\n"
                  "ProxyPw=segreto\r\nzuboxKDX=SI\r\nOther=kept\r\n");
    auto& f = start();
    EXPECT_EQ(f.timeOutMs(), 10000);
    EXPECT_TRUE(f.settings().noZeroKm);
    EXPECT_EQ(text("MaskEditPompa"), "07");
    EXPECT_TRUE(find<QLineEdit>("MaskEditPompa")->isReadOnly());
    EXPECT_EQ(text("CodMacEdit"), "1234");
    EXPECT_EQ(text("MaskEditCodVireo"), "1234");
    // The ids are read after the code, so the code's change keeps them.
    EXPECT_EQ(text("DalRecordEdit"), "00000042");
    EXPECT_EQ(text("DalRecordEdit4"), "00000099");
    EXPECT_EQ(text("URLEdit"), hosts[0] + "/vol/");

    service.setPage("/vol/log.asp", "OK");
    f.formClose();
    EXPECT_EQ(iniValue(ts.tmp, "TimeOut"), "abc");
    EXPECT_EQ(iniValue(ts.tmp, "noZeroKm"), "SI");  // unchanged by the run: kept as the file spells it
    EXPECT_EQ(iniValue(ts.tmp, "Pompa"), "07");
    EXPECT_EQ(iniValue(ts.tmp, "URL"), hosts[0] + "/vol/");
    EXPECT_EQ(iniValue(ts.tmp, "Other"), "kept");
    EXPECT_EQ(iniValue(ts.tmp, "zuboxKDX"), "SI");
    EXPECT_FALSE(ts.tmp.read("VIREO.LOG").contains("segreto"));
    // The close sends the start line to the service.
    const auto logged = service.callsTo("/vol/log.asp");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].query("p"), "123400_VOL,START,VireoOnLine r.02.03.13");
    // Commas as they are, the blank encoded: the text the main program's log line has too.
    EXPECT_EQ(logged[0].target,
              "/vol/log.asp?p=123400_VOL,START,VireoOnLine%20r.02.03.13&seckey=" + logged[0].seckey);
    EXPECT_TRUE(logged[0].checkValid);

    // A new file has the keys in the program's order.
    QFile::remove(ts.tmp.file("vironline.ini"));
    f.formClose();
    QStringList keys;
    for (const QByteArray& line : ts.tmp.read("vironline.ini").split('\n'))
        if (line.contains('=')) keys << QString::fromLatin1(line.left(line.indexOf('=')));
    EXPECT_EQ(keys.join(","), "URL,ProxyHost,ProxyPort,Data,DateTime,CodMac,ProxyPw,ProxyUser,UltimoID,UltimoID2,"
                              "UltimoID3,UltimoID4,Pompa,numAutiHex,FiltraPompa,TimeOut,noZeroKm,zuboxKDX");
}

// A settings file past its bound: the run goes on with every default, tells it once, and never writes the file
// (its keys would go back to the defaults).
TEST_F(Startup, ASettingsFilePastItsBoundLeavesTheDefaultsToldOnceAndTheFileUntouched) {
    QByteArray planted = "[Data]\r\nCodMac=1234\r\nPompa=03\r\n";
    while (planted.size() <= platform::IniFile::kLargestFile) planted += "; riempimento\r\n";
    ts.tmp.write("vironline.ini", planted);
    keepStoredCode();
    auto& f = start();
    EXPECT_EQ(text("CodMacEdit"), "");
    EXPECT_EQ(text("MaskEditPompa"), "00");
    service.setPage("/vol/log.asp", "OK");
    f.formClose();
    EXPECT_EQ(ts.tmp.read("vironline.ini"), planted);
    ASSERT_EQ(ts.dialogs.texts().filter("vironline.ini").size(), 1) << ts.dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(ts.dialogs.texts().filter("vironline.ini")[0].contains("troppo grande"));
}

TEST_F(Startup, StartTablesAreCreatedOrRead) {
    writeSettings();
    auto& f = start();
    QStringList totals, flags;
    for (int p = 1; p <= 99; ++p) {
        totals << QString::asprintf("%02d,00000000", p);
        flags << QString::asprintf("%02d,0", p);
    }
    EXPECT_EQ(ts.tmp.read("totiniziali.txt"), (totals.join("\r\n") + "\r\n").toLatin1());
    EXPECT_EQ(ts.tmp.read("scartaPompe.txt"), (flags.join("\r\n") + "\r\n").toLatin1());
    EXPECT_EQ(f.startTotals().at(5), 0);

    ts.tmp.write("totiniziali.txt", "01,00001000\r\n02,00000020\r\n03,0000003\r\n04,00000040\r\n05,0001234x\r\n");
    ts.tmp.write("scartaPompe.txt", "01,0\r\n02,1\r\n");
    ts.tmp.write("cistmobili.txt", "0042,05\r\n");
    auto& g = start();
    EXPECT_EQ(g.startTotals().at(1), 1000);
    EXPECT_EQ(g.startTotals().at(2), 20);
    EXPECT_EQ(g.startTotals().at(4), 40);
    EXPECT_EQ(g.startTotals().at(5), 0);   // "0001234x" does not convert
    EXPECT_EQ(g.startTotals().at(6), 0);   // past the end of a short file
    EXPECT_TRUE(g.excludedPumps().isExcluded(2));
    EXPECT_FALSE(g.excludedPumps().isExcluded(3));
    EXPECT_EQ(g.mobileTankList(), QStringList({"0042,05"}));
}

TEST_F(Startup, CustomerCodeFromTheDeskTemplateAndVolDef) {
    struct Case {
        const char* name;
        QByteArray desk;   // empty: no virdesk.def
        QByteArray vol;    // empty: no vol.def
        QString code;
        QString id1;
    };
    const Case cases[] = {
        {"bytes 12 and 34", QByteArray("\x0C\x22", 2), {}, "1234", "00000042"},
        {"bytes 0 and 7", QByteArray("\x00\x07", 2), {}, "7", "00000000"},
        {"bytes 100 and 0", QByteArray("\x64\x00", 2), {}, "1234", "00000042"},
        {"first byte 200", QByteArray("\xC8\x00", 2), {}, "-5600", "00000000"},
        {"vol.def 0815", QByteArray("\x0C\x22", 2), "0815\r\n", "815", "00000000"},
        {"template 4321", QByteArray("\x2B\x15", 2), {}, "4321", "00000000"},
        {"neither file", {}, {}, "0000", "00000000"},
        {"zeros", QByteArray("\x00\x00", 2), {}, "0000", "00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(ts.tmp.file("virdesk.def"));
        QFile::remove(ts.tmp.file("vol.def"));
        if (!c.desk.isEmpty()) ts.tmp.write("virdesk.def", c.desk);
        if (!c.vol.isEmpty()) ts.tmp.write("vol.def", c.vol);
        writeSettings("UltimoID=00000042\r\nUltimoID4=00000099\r\n");
        start();
        EXPECT_EQ(text("CodMacEdit"), c.code);
        EXPECT_EQ(text("MaskEditCodVireo"), c.code);
        EXPECT_EQ(text("DalRecordEdit"), c.id1);
        EXPECT_EQ(text("DalRecordEdit4"), "00000099");  // host 4's id never restarts with the code
    }
    // A template or vol.def with a bad sector, or a link in its place, gives no code: the stored code and its ids
    // stay, and a box says why.
    for (const bool link : {false, true}) {
        for (const char* name : {"virdesk.def", "vol.def"}) {
            SCOPED_TRACE(testing::Message() << name << (link ? " as a link" : " with a bad sector"));
            QFile::remove(ts.tmp.file("virdesk.def"));
            QFile::remove(ts.tmp.file("vol.def"));
            const QByteArray bytes = QByteArray(name) == "vol.def" ? QByteArray("0815\r\n") : QByteArray("\x2B\x15", 2);
            if (link) {
                ts.tmp.write("elsewhere.def", bytes);
                ASSERT_TRUE(QFile::link(ts.tmp.file("elsewhere.def"), ts.tmp.file(name)));
            } else {
                ts.tmp.write(name, bytes);
            }
            writeSettings("UltimoID=00000042\r\n");
            ts.dialogs.clear();
            {
                const support::FileFault bad(link ? QStringLiteral("none") : QString::fromLatin1(name), support::FileFault::Read, 0);
                start();
            }
            EXPECT_EQ(text("CodMacEdit"), "1234");
            EXPECT_EQ(text("DalRecordEdit"), "00000042");
            const QStringList told = ts.dialogs.texts().filter(name);
            ASSERT_EQ(told.size(), 1) << ts.dialogs.texts().join(" | ").toStdString();
            EXPECT_TRUE(told[0].contains(link ? QStringLiteral("collegamento simbolico")
                                              : support::FileFault::reason(support::FileFault::Read)));
        }
    }
}

TEST_F(Startup, MainProgramCheckAndHiddenView) {
    QFile::remove(ts.tmp.file("winvirfree.exe"));
    writeSettings();
    start();
    const QString warning = form->messages().text(10);
    EXPECT_EQ(ts.dialogs.texts().count(warning), 2);

    ts.dialogs.clear();
    ts.tmp.write("WinVirFree", QByteArray());
    start("5286");
    EXPECT_EQ(ts.dialogs.texts().count(warning), 0);
    EXPECT_FALSE(find<QWidget>("DisplayMemo")->isHidden());
    EXPECT_FALSE(find<QLineEdit>("CodMacEdit")->isReadOnly());
    EXPECT_FALSE(find<QWidget>("DalRecordEdit3")->isHidden());
    EXPECT_FALSE(find<QWidget>("URLEdit")->isHidden());
}

// An installation can move the hidden view to an argument of its own in vironline.ini.
TEST_F(Startup, TheHiddenViewArgumentSetInTheSettingsFileIsTheOneThatOpensIt) {
    writeSettings("CodiceVistaNascosta=4711\r\n");
    start("5286");
    EXPECT_TRUE(find<QWidget>("DisplayMemo")->isHidden());
    EXPECT_TRUE(find<QLineEdit>("CodMacEdit")->isReadOnly());
    start("4711");
    EXPECT_FALSE(find<QWidget>("DisplayMemo")->isHidden());
    EXPECT_FALSE(find<QLineEdit>("CodMacEdit")->isReadOnly());
}

// The files the companion's start reads a line at a time, planted as one line at the edges of their kind's bound and
// as one sparse line of 2 GiB: the window comes, a file past its bound is told once with its length and bound and
// left as it is, and the start holds no more than a start takes.
TEST_F(Startup, EveryLineStreamOfTheStartKeepsItsBound) {
    writeSettings();
    start();  // what any start takes, before the peak is measured
    const struct {
        const char* file;
        qint64 bound;
    } names[] = {
        {"scartaPompe.txt", shell::kPumpTableLargestFile},
        {"linguadefvol.txt", messages::kLargestMessageFile},
    };
    for (const auto& n : names) {
        for (const qint64 size : {n.bound - 1, n.bound, n.bound + 1, qint64(2) << 30}) {
            SCOPED_TRACE(std::string(n.file) + " of " + std::to_string(size) + " bytes");
            ts.dialogs.clear();
            ts.tmp.write(n.file, size < (qint64(1) << 30) ? QByteArray(size, 'x') : QByteArray());
            if (size >= (qint64(1) << 30)) {
                ASSERT_EQ(::truncate(QFile::encodeName(ts.tmp.file(n.file)).constData(), off_t(size)), 0);
            }
            const long before = peakKiB();
            auto& f = start();
            support::showLaidOut(f);
            EXPECT_TRUE(f.isVisible());
            EXPECT_FALSE(ts.end.requested());
            const QStringList told = ts.dialogs.texts();
            const QString refusal = QString("%1: file troppo grande (%2 byte, al massimo %3)").arg(n.file).arg(size).arg(n.bound);
            EXPECT_EQ(told.filter(refusal).size(), size > n.bound ? 1 : 0) << told.join('|').left(2000).toStdString();
            EXPECT_LE(told.size(), shell::RefusedLines::kShown + 2) << told.join('|').left(2000).toStdString();
            EXPECT_EQ(QFileInfo(ts.tmp.file(n.file)).size(), size) << "left as it was";
            EXPECT_LT(peakKiB() - before, 64 * 1024) << "KiB more than a start takes";
            QFile::remove(ts.tmp.file(n.file));
        }
    }
}
