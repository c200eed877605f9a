#include "shell/StartupFiles.h"

#include "platform/AppendFile.h"
#include "shell/ExcludedPumps.h"

#include "Printing.h"
#include "FileFault.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace shell;

namespace {

ProgramSettings settingsWithTmp(const QString& tmp) {
    ProgramSettings s{QString(), QString()};
    s.localTmpFiles = tmp;
    return s;
}

QByteArray lines99(const char* format) {
    QByteArray out;
    for (int n = 1; n <= 99; ++n) out += QString::asprintf(format, n, n).toLatin1() + "\r\n";
    return out;
}

}  // namespace

TEST(StartupFiles, TemporaryFolderIsCreatedAndTestedOrFallsBackToTheWorkingFolder) {
    support::TestServices s;
    ProgramSettings ok = settingsWithTmp(s.tmp.file("a/b/"));
    EXPECT_TRUE(checkTemporaryFolder(ok, s.dialogs, s.log));
    EXPECT_EQ(s.tmp.read("a/b/test.tmp"), QByteArray("test"));
    EXPECT_EQ(ok.localTmpFiles, s.tmp.file("a/b/"));
    EXPECT_TRUE(s.dialogs.texts().isEmpty());

    // An existing folder: the test file is written again. The half new versions that killed runs left there go, each
    // logged; the user's files there stay, whatever their names.
    s.tmp.write("a/b/test.tmp", "old content");
    const QStringList users = {"a/b/BKfoto/gita.jpg.tmp-2024x", "a/b/mine.tmp-notes", "a/b/test.tmp.tmp-bozza"};
    const QStringList abandoned = {"a/b/storicocisterne.html.~wvf-00ab12cd", "a/b/test.tmp.~wvf-0a1b2c3d",
                                   "a/b/riga\n[05] falsa.~wvf-0a1b2c3d"};
    for (const QString& name : users + abandoned) s.tmp.write(name, "mine");
    EXPECT_TRUE(checkTemporaryFolder(ok, s.dialogs, s.log));
    EXPECT_EQ(s.tmp.read("a/b/test.tmp"), QByteArray("test"));
    for (const QString& name : users) EXPECT_EQ(s.tmp.read(name), "mine") << name.toStdString();
    for (const QString& name : abandoned) {
        EXPECT_FALSE(s.tmp.exists(name)) << name.toStdString();
        // A line break in a name (anyone may have made it) starts no log line of its own.
        const QByteArray removed = "rimossa all'avvio: " + s.tmp.file(name).replace('\n', '?').toUtf8();
        EXPECT_TRUE(s.tmp.read("VIREO.LOG").contains(removed)) << s.tmp.read("VIREO.LOG").toStdString();
    }

    // A plain file where the folder should be.
    s.tmp.write("plain", "x");
    ProgramSettings bad = settingsWithTmp(s.tmp.file("plain/sub/"));
    EXPECT_FALSE(checkTemporaryFolder(bad, s.dialogs, s.log));
    EXPECT_EQ(s.dialogs.texts(), QStringList{"Temporary folder error! courrent folder set"});
    EXPECT_EQ(bad.localTmpFiles, "./");
}

TEST(StartupFiles, TheTestFileLeavesALinkPlantedInASharedFolderSetByHand) {
    support::TestServices s;
    s.tmp.write("precious.txt", "keep me");
    QDir().mkpath(s.tmp.file("shared"));
    ASSERT_TRUE(QFile::link(s.tmp.file("precious.txt"), s.tmp.file("shared/test.tmp")));
    ProgramSettings byHand = settingsWithTmp(s.tmp.file("shared/"));
    EXPECT_FALSE(checkTemporaryFolder(byHand, s.dialogs, s.log));
    EXPECT_EQ(s.dialogs.texts(), QStringList{"Temporary folder error! courrent folder set"});
    EXPECT_TRUE(s.tmp.read("VIREO.LOG").contains(s.tmp.file("shared/test.tmp").toUtf8() + ": " + platform::kSymbolicLinkRefused))
        << s.tmp.read("VIREO.LOG").toStdString();
    EXPECT_EQ(QFileInfo(s.tmp.file("shared/test.tmp")).symLinkTarget(), s.tmp.file("precious.txt"));
    EXPECT_EQ(s.tmp.read("precious.txt"), QByteArray("keep me"));
    EXPECT_EQ(byHand.localTmpFiles, "./");
}

TEST(StartupFiles, TheOwnDefaultFolderIsMadePrivateOrRefusedForThisRunOnly) {
    support::TestServices s;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(s.tmp.path()));
    ProgramSettings own{QString(), QString()};
    ASSERT_EQ(own.localTmpFiles, s.tmp.file("winvirfree/"));
    EXPECT_TRUE(checkTemporaryFolder(own, s.dialogs, s.log));
    EXPECT_EQ(QFileInfo(s.tmp.file("winvirfree")).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ExeOwner | QFileDevice::ReadUser |
                                                                       QFileDevice::WriteUser | QFileDevice::ExeUser);
    EXPECT_EQ(s.tmp.read("winvirfree/test.tmp"), QByteArray("test"));
    EXPECT_EQ(own.storedLocalTmpFiles(), "C:\\tmp\\");

    // Taken first by another account, or opened to every account (as a planted one would be): never used. The run
    // goes on at once in a fresh folder of its own, without a box (an unattended run would wait on it), and the
    // log tells which folder was refused; the settings keep the default.
    struct Taken {
        const char* name;
        uid_t owner;  // -1: this account
        mode_t mode;
        const char* why;
    };
    const Taken kTaken[] = {
        {"open to all", uid_t(-1), 0777, "puo' essere scritta da altri account"},
        {"another account's", 40001, 0700, "appartiene a un altro account"},
    };
    for (const Taken& c : kTaken) {
        SCOPED_TRACE(c.name);
        if (c.owner != uid_t(-1) && ::geteuid() != 0) {
            std::cout << "a folder taken by another account not tried: only root can give one to another account\n";
            continue;
        }
        const QByteArray own = QFile::encodeName(s.tmp.file("winvirfree"));
        ASSERT_EQ(::chmod(own.constData(), c.mode), 0);
        if (c.owner != uid_t(-1)) {
            ASSERT_EQ(::chown(own.constData(), c.owner, 40000), 0);
        }
        s.dialogs.clear();
        ProgramSettings taken{QString(), QString()};
        EXPECT_TRUE(checkTemporaryFolder(taken, s.dialogs, s.log));
        EXPECT_TRUE(s.dialogs.texts().isEmpty()) << qPrintable(s.dialogs.texts().join('|'));
        EXPECT_TRUE(taken.localTmpFiles.startsWith(s.tmp.file("winvirfree-"))) << qPrintable(taken.localTmpFiles);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(taken.localTmpFiles).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(s.tmp.read(taken.localTmpFiles.mid(s.tmp.path().size() + 1) + "test.tmp"), QByteArray("test"));
        EXPECT_EQ(taken.storedLocalTmpFiles(), "C:\\tmp\\");
        EXPECT_TRUE(s.tmp.read("VIREO.LOG").contains("Cartella temporanea rifiutata: " + own + " " + c.why));
    }
    if (runtime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", runtime);
}

TEST(StartupFiles, OldTimeoutFileIsDeletedWithItsNotice) {
    support::TestServices s;
    removeOldTimeoutFile(s.services);
    EXPECT_TRUE(s.dialogs.texts().isEmpty());

    s.tmp.write("TIMEOUT.TXT", "3000\r\n");
    removeOldTimeoutFile(s.services);
    EXPECT_FALSE(s.tmp.exists("TIMEOUT.TXT"));
    EXPECT_EQ(s.dialogs.texts(), QStringList{"Timeout.txt deleted! New timeout add on .ini file"});
}

TEST(StartupFiles, ExcludedPumpsAreCreatedOrReadFromTheFourthCharacter) {
    support::TestServices s;
    ExcludedPumps created(s.tmp.folder());
    ASSERT_TRUE(created.load().ok());
    EXPECT_EQ(s.tmp.read("scartaPompe.txt"), lines99("%02d,0"));
    for (int p = 1; p <= 99; ++p) EXPECT_FALSE(created.isExcluded(p));

    // Line n for pump n; the file ends after pump 6.
    s.tmp.write("scartaPompe.txt", "01,0\r\n02,1\r\n03,x\r\n04\r\n05,2\r\n06,1");
    ExcludedPumps read(s.tmp.folder());
    ASSERT_TRUE(read.load().ok());
    const int flags[] = {0, 0, 1, 0, 0, 2, 1, 0};
    for (int p = 1; p <= 7; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(read.flag(p), flags[p]);
        EXPECT_EQ(read.isExcluded(p), flags[p] == 1);
    }

    // A line longer than the table's 17 characters is no pump's line: its pump stays included, the next line is
    // the next pump's.
    s.tmp.write("scartaPompe.txt", "01,1" + QByteArray(13, ' ') + "\r\n02,1" + QByteArray(14, ' ') + "\r\n03,1\r\n");
    ExcludedPumps longLines(s.tmp.folder());
    ASSERT_TRUE(longLines.load().ok());
    EXPECT_TRUE(longLines.isExcluded(1));
    EXPECT_FALSE(longLines.isExcluded(2));
    EXPECT_TRUE(longLines.isExcluded(3));
}

TEST(StartupFiles, OldTankRegisterIsConvertedAfterTheLinesThereAndKeptInTheBackupFolder) {
    support::TestServices s;
    s.tmp.write("storicomovimenti.txt", "01,01122024,08,00,C,000100.00,00000,first\r\n");
    s.tmp.write("storicocisterne.txt",
                "02,05122024,09,30,C,001500,00120,DAS 17\r\n"
                "02,05122024 09,30,C,001500,00120,comma missing\r\n"
                "\r\n"
                " \t\xA0\r\n"   // white space alone (a no-break space too) is a blank line, left out uncounted
                "\x85\r\n"       // an ellipsis, not white space: a line dropped
                "03,06122024,10,05,V,000042,00000,\n"
                "03,07122024,11,15,C,000007,00000,last line without end");
    ASSERT_TRUE(migrateTankRegister(s.tmp.folder(), s.clock, s.log).ok());

    EXPECT_EQ(s.tmp.read("storicomovimenti.txt"),
              QByteArray("01,01122024,08,00,C,000100.00,00000,first\r\n"
                         "02,05122024,09,30,C,001500.00,00120,DAS 17\r\n"
                         "03,06122024,10,05,V,000042.00,00000,\r\n"
                         "03,07122024,11,15,C,000007.00,00000,last line without end\r\n"));
    EXPECT_FALSE(s.tmp.exists("storicocisterne.txt"));
    EXPECT_TRUE(s.tmp.read("BKStoMov/storicocisterne13-12-2024_10_15_30.txt").contains("comma missing"));
    EXPECT_TRUE(s.tmp.read("VIREO.LOG").contains("3 righe riportate in storicomovimenti.txt, 2 righe non riportate"));

    // Converted once: a second start finds nothing to do.
    ASSERT_TRUE(migrateTankRegister(s.tmp.folder(), s.clock, s.log).ok());
    EXPECT_EQ(s.tmp.read("storicomovimenti.txt").count('\n'), 4);
}

TEST(StartupFiles, AFailedTankRegisterConversionChangesNothing) {
    {
        support::TestServices s;
        s.tmp.write("storicocisterne.txt", "02,05122024,09,30,C,001500,00120,DAS 17\r\n");
        ASSERT_TRUE(QDir(s.tmp.path()).mkdir("storicomovimenti.txt"));  // the register cannot be written
        EXPECT_FALSE(migrateTankRegister(s.tmp.folder(), s.clock, s.log).ok());
        EXPECT_EQ(s.tmp.read("storicocisterne.txt"), QByteArray("02,05122024,09,30,C,001500,00120,DAS 17\r\n"));
    }
    {
        // The old register cannot be moved into the backup folder: the file and the system's reason are told.
        support::TestServices s;
        s.tmp.write("storicocisterne.txt", "02,05122024,09,30,C,001500,00120,DAS 17\r\n");
        s.tmp.write("BKStoMov/storicocisterne13-12-2024_10_15_30.txt/held.txt", "x");
        const auto before = s.tmp.snapshot();
        const platform::Status st = migrateTankRegister(s.tmp.folder(), s.clock, s.log);
        ASSERT_FALSE(st.ok());
        EXPECT_TRUE(st.error().detail.startsWith("impossibile spostare " + s.tmp.file("storicocisterne.txt")));
        EXPECT_TRUE(st.error().detail.endsWith(": " + QString::fromLocal8Bit(std::strerror(EISDIR)))) << qPrintable(st.error().detail);
        EXPECT_EQ(s.tmp.changedSince(before), QStringList{});
    }
    {
        // The register fails to read after its first line: it is not written back with only that line.
        support::TestServices s;
        s.tmp.write("storicocisterne.txt", "02,05122024,09,30,C,001500,00120,DAS 17\r\n");
        s.tmp.write("storicomovimenti.txt", "01,01122024,08,00,C,000100.00,00000,first\r\n"
                                            "01,02122024,08,00,C,000200.00,00000,second\r\n");
        const auto before = s.tmp.snapshot();
        {
            const support::FileFault fault("storicomovimenti.txt", support::FileFault::Read, 20);
            EXPECT_EQ(migrateTankRegister(s.tmp.folder(), s.clock, s.log).fault(), platform::Fault::ReadFailed);
        }
        EXPECT_EQ(s.tmp.changedSince(before), QStringList{});
    }
}

TEST(StartupFiles, OldRegistriesBecomeFixedWidthLinesOnce) {
    support::TestServices s;
    const QByteArray group = "Cantiere Nord";
    s.tmp.write("automezzi.txt",
                "0012,*Escavatore\r\n0013," + QByteArray("Furgone Iveco").leftJustified(40) + group + "\r\n\r\n");
    s.tmp.write("autisti.txt", "0007,Rossi Mario\r\n0008,Un nome lunghissimo che supera i quaranta caratteri\r\n");
    ASSERT_TRUE(migrateVehicleRegistry(s.tmp.folder()).ok());
    ASSERT_TRUE(migrateDriverRegistry(s.tmp.folder()).ok());

    const QByteArray blanks50(50, ' ');
    const QByteArray vehicles = s.tmp.read("auto.txt");
    EXPECT_EQ(vehicles, "0012," + QByteArray("Escavatore").leftJustified(40) + "," + blanks50 + ",0012,*, \r\n" +
                            "0013," + QByteArray("Furgone Iveco").leftJustified(40) + "," + group.leftJustified(50) +
                            ",0013, , \r\n");
    EXPECT_EQ(vehicles.indexOf("\r\n"), 105);
    EXPECT_EQ(s.tmp.read("auti.txt"),
              "0007," + QByteArray("Rossi Mario").leftJustified(40) + "," + blanks50 + ",0007, , \r\n" + "0008," +
                  QByteArray("Un nome lunghissimo che supera i quarant") + "," + blanks50 + ",0008, , \r\n");
    EXPECT_TRUE(s.tmp.exists("automezzi.txt"));
    EXPECT_TRUE(s.tmp.exists("autisti.txt"));

    // The new files exist now: nothing is converted again.
    s.tmp.write("automezzi.txt", "0099,Altro\r\n");
    ASSERT_TRUE(migrateVehicleRegistry(s.tmp.folder()).ok());
    EXPECT_EQ(s.tmp.read("auto.txt"), vehicles);
}

TEST(StartupFiles, ListsSortByTextWithoutRegardToCaseKeepingEqualLinesInTheirOrder) {
    // Lines equal but for case, lines that begin others, marks between the upper and the lower case letters, and
    // letters outside ASCII (a Kelvin sign is a k without regard to case; an accent may stand in the first four).
    const QStringList lines{"abcd2", "ABC",   "b",      "0200,b", "key",   QString::fromUtf16(u"\u212Aey"),
                            "Abc",   "",      "abcdE",  "_x",     "[",     QString::fromUtf16(u"\u00E9t\u00E9"),
                            "KEY",   "abcd",  "Zz",     "abc",    "0010,a", QString::fromUtf16(u"\u00C9T\u00C9"),
                            "a",     "A",     QString::fromUtf16(u"abcd\u00E9"), QStringLiteral("a") + QChar(0), "abcD1", "et"};
    QStringList expected = lines;
    std::stable_sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    QStringList sorted = lines;
    sortByText(sorted);
    EXPECT_EQ(sorted, expected);
}

TEST(StartupFiles, NameListsLoadWhatExistsAndTheRegistriesEndSorted) {
    support::TestServices s;
    s.tmp.write("AUTO.TXT", "0200,b\r\n0010,a\r\n");
    s.tmp.write("listapompe.txt", "Pompa 2\r\nPompa 1\r\n");
    s.tmp.write("us.lmt", "mario\r\n");
    NameLists lists;
    ASSERT_TRUE(lists.load(s.tmp.folder()).ok());
    EXPECT_EQ(lists.vehicles, (QStringList{"0200,b", "0010,a"}));
    EXPECT_EQ(lists.pumps, (QStringList{"Pompa 2", "Pompa 1"}));
    EXPECT_EQ(lists.pumpItems, (QStringList{"Pompa 1", "Pompa 2"}));
    EXPECT_TRUE(lists.pumpListShown);
    EXPECT_TRUE(lists.jobs.isEmpty());
    EXPECT_TRUE(lists.jobItems.isEmpty());
    EXPECT_TRUE(lists.drivers.isEmpty());
    EXPECT_EQ(lists.restrictedUsers, QStringList{"mario"});

    lists.sortRegistries();
    EXPECT_EQ(lists.vehicles, (QStringList{"0010,a", "0200,b"}));

    // A link in a list's place, even one that names nothing, is refused and told, never taken for a missing list.
    ASSERT_TRUE(QFile::link(s.tmp.file("nowhere.txt"), s.tmp.file("commesse.txt")));
    const auto refused = NameLists().load(s.tmp.folder());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().detail, s.tmp.file("commesse.txt") + ": al suo posto c'e' un collegamento simbolico, non seguito");
}
