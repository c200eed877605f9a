#include "messages/MessageFile.h"

#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "FileSizeLimit.h"
#include "GroupAccount.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

using namespace messages;

namespace {

QByteArray golden() {
    QFile f(QStringLiteral(MESSAGES_GOLDEN_FILE));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

}  // namespace

TEST(MessageFile, StartWritesTheBuiltInFileByteForByteAndLoadsIt) {
    support::TestServices s;
    s.tmp.write(QStringLiteral("ITALIANO.LIN"), "stale text\r\n");  // rewritten whatever its letter case
    MessageTable table;
    buildMessageTable(table, s.services, UnitNames{});

    EXPECT_EQ(s.tmp.read(QStringLiteral("ITALIANO.LIN")), golden());
    EXPECT_TRUE(s.dialogs.texts().isEmpty());
    EXPECT_FALSE(s.end.requested());
    EXPECT_EQ(table.size(), 1470);
    EXPECT_EQ(table.text(0), QString());
    EXPECT_EQ(table.text(1), QStringLiteral("FILE MESSAGGI-NON TRADURRE QUESTA RIGA"));
    EXPECT_EQ(table.text(47), QStringLiteral("Scrivi TAG"));
    // The file holds ". \\n": the blank before the pair stays, the pair becomes a blank and a line feed.
    EXPECT_EQ(table.text(380), QStringLiteral("I paramentri nazionali sono stati aggiornati.  \nRiavviare il programma."));
    EXPECT_EQ(table.text(655), QStringLiteral("IT"));
    EXPECT_EQ(table.text(1310), QStringLiteral("Report Window"));  // only the text after "="
    for (int gap : {395, 466, 656, 708, 721, 1021, 1045}) {
        EXPECT_EQ(table.text(gap), QString()) << gap;
    }
    // Placeholders filled at their own width: the heading keeps its columns.
    EXPECT_EQ(table.text(206),
              QStringLiteral("      Data e ora       Mezzo  Autista    Km . o Ore   Litri       Pompa"));
}

// A start killed at any point while it writes the language file: the next start finds the file old or new and
// no copy of it left beside it.
TEST(MessageFile, AStartKilledWhileItWritesTheFileLeavesNoCopyAfterTheNextStart) {
    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TestServices s;
        s.tmp.write(QStringLiteral("ITALIANO.LIN"), "stale text\r\n");
        const auto run = support::runKilledAt(s.tmp.path(), n, [&s] { writeDefaultMessageFile(s.tmp.folder()); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        platform::ChangeJournal::endLeftChanges(s.tmp.path());
        EXPECT_EQ(s.tmp.leftCopies(), QStringList{});
        const QByteArray file = s.tmp.read(QStringLiteral("ITALIANO.LIN"));
        EXPECT_TRUE(file == "stale text\r\n" || file == golden()) << file.left(40).toStdString();
    }
    EXPECT_GT(kills, 1);
}

TEST(MessageFile, OverrideReplacesOnlyItsNumbersWhateverTheCaptionLabel) {
    support::TestServices s;
    s.tmp.write(QStringLiteral("linguadef.txt"),
                "* english\n00003-Error\n01310-AnyLabel=Report=Window\n09999-beyond the table\n");
    MessageTable table;
    buildMessageTable(table, s.services, UnitNames{});

    EXPECT_EQ(table.text(3), QStringLiteral("Error"));
    EXPECT_EQ(table.text(1310), QStringLiteral("Report=Window"));
    EXPECT_EQ(table.text(4), QStringLiteral("Data impostata."));
    EXPECT_EQ(table.size(), 1470);
    EXPECT_TRUE(s.dialogs.texts().isEmpty());
}

TEST(MessageFile, DebugArgumentNumbersBothPasses) {
    struct Case { const char* argument; bool numbered; };
    const Case cases[] = {{"DEBUG", true}, {"dEbUg", true}, {"*", true}, {"*xyz", true},
                          {"SCARICO", false}, {"", false}, {"DEBUGX", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        support::TestServices s;
        s.services.programArgument = QString::fromLatin1(c.argument);
        s.tmp.write(QStringLiteral("linguadef.txt"), "00003-Error\r\n");
        MessageTable table;
        buildMessageTable(table, s.services, UnitNames{});
        EXPECT_EQ(table.text(3), c.numbered ? QStringLiteral("[0003]Error") : QStringLiteral("Error"));
        EXPECT_EQ(table.text(1310), c.numbered ? QStringLiteral("[1310]Report Window") : QStringLiteral("Report Window"));
    }
}

TEST(MessageFile, LinesAreReadAsTranslatorsWriteThem) {
    struct Case { const char* name; QByteArray line; int number; QString text; bool box; };
    const Case cases[] = {
        {"TAB before the end dropped", "00003-Errore\t\r\n", 3, QStringLiteral("Errore"), false},
        {"only one TAB dropped", "00003-Errore\t\t\n", 3, QStringLiteral("Errore\t"), false},
        {"empty text", "00005-\n", 5, QString(), false},
        {"line break pairs", "00007-fine\\nriga\\n\n", 7, QStringLiteral("fine \nriga \n"), false},
        {"caption without = ignored", "01310-NoEquals\n", 1310, QString(), false},
        {"last line without end keeps its text", "00009-ultima", 9, QStringLiteral("ultima"), false},
        {"short line skipped silently", "1\n", -1, QString(), false},
        {"empty line skipped silently", "\n", -1, QString(), false},
        {"three to six characters", "0001\n", -1, QString(), true},
        {"sixth character not -", "00003+Errore\n", 3, QString(), true},
        {"number not decimal", "0x003-Errore\n", -1, QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.tmp.write(QStringLiteral("italiano.lin"), "* comment\r\n" + c.line);
        MessageTable table;
        loadMessageTable(table, s.tmp.folder(), s.dialogs, s.end, QString(), UnitNames{});
        if (c.number >= 0) {
            EXPECT_EQ(table.text(c.number), c.text);
        }
        if (c.box) {
            ASSERT_EQ(s.dialogs.texts().size(), 1);
            EXPECT_EQ(s.dialogs.texts().first(),
                      QStringLiteral("Errore nel formato del file italiano.lin:") + QString::fromLatin1(c.line).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        } else {
            EXPECT_TRUE(s.dialogs.texts().isEmpty());
        }
        EXPECT_FALSE(s.end.requested());
    }
}

TEST(MessageFile, MalformedOverrideLineNamesItsFileAndLoadingGoesOn) {
    support::TestServices s;
    s.tmp.write(QStringLiteral("linguadef.txt"), "bad line\r\n00003-Error\r\nalso bad\r\n");
    MessageTable table;
    buildMessageTable(table, s.services, UnitNames{});
    EXPECT_EQ(s.dialogs.texts(), (QStringList{QStringLiteral("Errore nel formato del file linguadef.txt:bad line\n"),
                                              QStringLiteral("Errore nel formato del file linguadef.txt:also bad\n")}));
    EXPECT_EQ(table.text(3), QStringLiteral("Error"));
}

// A language file of many bad lines (planted, or a file that is no language file) asks no click for each: the first
// five are shown, then one box counts the others; the good lines still count.
TEST(MessageFile, ManyMalformedOverrideLinesShowFiveBoxesAndACount) {
    support::TestServices s;
    QByteArray file = "00003-Error\r\n";
    for (int i = 1; i <= 8; ++i) file += "bad " + QByteArray::number(i) + "\r\n";
    s.tmp.write(QStringLiteral("linguadef.txt"), file);
    MessageTable table;
    buildMessageTable(table, s.services, UnitNames{});
    QStringList expected;
    for (int i = 1; i <= 5; ++i) expected << QString("Errore nel formato del file linguadef.txt:bad %1\n").arg(i);
    expected << "Errore nel formato del file linguadef.txt: altre 3 righe, non mostrate una per una";
    EXPECT_EQ(s.dialogs.texts(), expected);
    EXPECT_EQ(table.text(3), QStringLiteral("Error"));
}

// A language file past the bound of a message file is refused unread, told once with its length and the bound, and
// the built-in texts stay; one at the bound is read.
TEST(MessageFile, AnOverridePastItsBoundIsToldOnceAndTheBuiltInTextsStay) {
    for (const qint64 size : {kLargestMessageFile, kLargestMessageFile + 1}) {
        SCOPED_TRACE(size);
        support::TestServices s;
        QByteArray file = "00003-Error\r\n";
        file += QByteArray(size - file.size() - 2, '*') + "\r\n";  // a comment to the bound
        s.tmp.write(QStringLiteral("linguadef.txt"), file);
        MessageTable table;
        buildMessageTable(table, s.services, UnitNames{});
        if (size > kLargestMessageFile) {
            ASSERT_EQ(s.dialogs.texts().size(), 1);
            EXPECT_TRUE(s.dialogs.texts()[0].contains(
                QString("linguadef.txt: file troppo grande (%1 byte, al massimo %2)").arg(size).arg(kLargestMessageFile)))
                << qPrintable(s.dialogs.texts()[0]);
            EXPECT_EQ(table.text(3), QStringLiteral("Errore"));
        } else {
            EXPECT_TRUE(s.dialogs.texts().isEmpty()) << qPrintable(s.dialogs.texts().join('|'));
            EXPECT_EQ(table.text(3), QStringLiteral("Error"));
        }
    }
}

// The file that could not be written is named with the system's reason, as every write failure is.
TEST(MessageFile, UnwritableAndUnreadableFileAsksTheProgramToEnd) {
    struct Case {
        const char* name;
        int error;
    };
    // Past the size limit the new version cannot be written, nor the run's own copy, and no file is left to read.
    for (const Case c : {Case{"the file size limit", EFBIG}}) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        if (c.error == EISDIR) {
            ASSERT_TRUE(QDir(s.tmp.path()).mkdir(QStringLiteral("italiano.lin")));
        }
        s.tmp.write(QStringLiteral("linguadef.txt"), "00003-Error\r\n");
        MessageTable table;
        {
            std::optional<support::FileSizeLimit> limit;
            if (c.error == EFBIG) limit.emplace(100);
            buildMessageTable(table, s.services, UnitNames{});
        }
        const QString unwritten = QStringLiteral("Impossibile scrivere il file dei messaggi\n") +
                                  s.tmp.folder().find(QStringLiteral("italiano.lin")) + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(std::strerror(c.error));
        EXPECT_EQ(s.dialogs.texts(), (QStringList{unwritten, QStringLiteral("Impossibile caricare i messaggi")}));
        EXPECT_TRUE(s.end.requested());
        EXPECT_EQ(table.size(), 0);  // nothing to override
    }
}

// What another member may put at italiano.lin (a folder, a FIFO, a link, a file of its own this account may not
// write) is told once and left as it stands; the run goes on with its own texts, never with what stands there, and the
// language file still applies.
TEST(MessageFile, AnEntryAtTheFileThatMayNotBeWrittenIsToldAndLeftAndTheRunGoesOn) {
    enum class Planted { Folder, Fifo, Link, OthersFile };
    const struct {
        const char* name;
        Planted planted;
    } kCases[] = {{"a folder", Planted::Folder}, {"a FIFO", Planted::Fifo}, {"a link", Planted::Link},
                  {"another account's file", Planted::OthersFile}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        const QByteArray path = QFile::encodeName(s.tmp.file(QStringLiteral("italiano.lin")));
        s.tmp.write(QStringLiteral("linguadef.txt"), "00003-Error\r\n");
        s.tmp.write(QStringLiteral("elsewhere.txt"), "00004-planted\r\n");
        if (c.planted == Planted::Folder) {
            ASSERT_EQ(::mkdir(path.constData(), 0770), 0);
        } else if (c.planted == Planted::Fifo) {
            ASSERT_EQ(::mkfifo(path.constData(), 0660), 0);
        } else if (c.planted == Planted::Link) {
            ASSERT_EQ(::symlink("elsewhere.txt", path.constData()), 0);
        } else {
            s.tmp.write(QStringLiteral("italiano.lin"), "00004-planted\r\n");
        }
        support::group::shareWithTheGroup(s.tmp.path());
        if (c.planted == Planted::OthersFile) {
            ASSERT_EQ(::chown(path.constData(), support::group::kOther, support::group::kGroup), 0);
            ASSERT_EQ(::chmod(path.constData(), 0644), 0);
        }
        struct stat before {};
        ASSERT_EQ(::lstat(path.constData(), &before), 0);
        // As an ordinary account of the group: root may write any file.
        EXPECT_TRUE(support::group::inChild([&] {
            support::group::becomeAccount();
            MessageTable table;
            buildMessageTable(table, s.services, UnitNames{});
            EXPECT_FALSE(s.end.requested());
            EXPECT_EQ(table.text(3), QStringLiteral("Error"));
            EXPECT_EQ(table.text(4), QStringLiteral("Data impostata."));
            const QStringList told = s.dialogs.texts();
            ASSERT_EQ(told.size(), 1) << told.join('|').toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("Impossibile scrivere il file dei messaggi\n") +
                                           QString::fromLocal8Bit(path)))
                << told[0].toStdString();
        }));
        struct stat after {};
        ASSERT_EQ(::lstat(path.constData(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

// A bad sector is not the end of a message file: the file and the system's reason are told, and an unread built-in
// file ends the program as a missing one does.
TEST(MessageFile, AReadErrorIsToldNotTakenForTheEnd) {
    const QString reason = support::FileFault::reason(support::FileFault::Read);
    struct Case {
        const char* file;
        bool ends;
    };
    for (const Case c : {Case{"italiano.lin", true}, Case{"linguadef.txt", false}}) {
        SCOPED_TRACE(c.file);
        support::TestServices s;
        s.tmp.write(QStringLiteral("linguadef.txt"), "00003-Error\r\n00004-Date set\r\n");
        MessageTable table;
        {
            // In linguadef.txt after its first line; in italiano.lin well inside its messages.
            const support::FileFault bad(QString::fromLatin1(c.file), support::FileFault::Read,
                                         c.ends ? 4000 : 13);
            buildMessageTable(table, s.services, UnitNames{});
        }
        const QStringList boxes = s.dialogs.texts();
        ASSERT_FALSE(boxes.isEmpty());
        EXPECT_TRUE(boxes.first().contains(QLatin1String(c.file)) && boxes.first().contains(reason)) << boxes.first().toStdString();
        EXPECT_EQ(s.end.requested(), c.ends);
        if (c.ends) {
            EXPECT_EQ(boxes.value(1), QStringLiteral("Impossibile caricare i messaggi"));
        } else {
            EXPECT_EQ(boxes.size(), 1);
            EXPECT_EQ(table.text(3), QStringLiteral("Error"));
            EXPECT_EQ(table.text(4), QStringLiteral("Data impostata."));  // after the bad sector: still Italian
        }
    }
}

// A language file there that is refused (a link, a folder) is not a missing one: the file and the reason are told,
// and the texts stay the built-in ones.
TEST(MessageFile, ARefusedOverrideIsToldNotTakenForAMissingOne) {
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case c : {Case{"link", "collegamento simbolico"}, Case{"folder", "non e' un file normale"}}) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.tmp.write(QStringLiteral("english.lin"), "00003-Error\r\n");
        if (QByteArray(c.name) == "link") {
            ASSERT_TRUE(QFile::link(s.tmp.file(QStringLiteral("english.lin")), s.tmp.file(QStringLiteral("linguadef.txt"))));
        } else {
            ASSERT_TRUE(QDir(s.tmp.path()).mkdir(QStringLiteral("linguadef.txt")));
        }
        MessageTable table;
        buildMessageTable(table, s.services, UnitNames{});
        ASSERT_EQ(s.dialogs.texts().size(), 1);
        EXPECT_TRUE(s.dialogs.texts()[0].startsWith(QStringLiteral("Impossibile leggere ") + s.tmp.file(QStringLiteral("linguadef.txt")) + ": "));
        EXPECT_TRUE(s.dialogs.texts()[0].contains(QLatin1String(c.reason))) << s.dialogs.texts()[0].toStdString();
        EXPECT_EQ(table.text(3), QStringLiteral("Errore"));
        EXPECT_FALSE(s.end.requested());
    }
}

TEST(Units, PlaceholdersAreFilledInPlaceAtTheirWidth) {
    struct Case { const char* name; UnitNames units; QString line; QString filled; };
    const UnitNames miles = unitsFromItem(QStringLiteral("Pint  ,P. ,Miles     ,Mil"));
    const Case cases[] = {
        {"defaults", UnitNames{}, QStringLiteral("$UNIT$|$U$|$CHILOMET$|$K$"),
         QStringLiteral("Litri |L. |Chilometri|Km ")},
        {"five letters padded", UnitNames::fromStored(QStringLiteral("Litri"), QStringLiteral("L."),
                                                      QStringLiteral("Miles"), QStringLiteral("Mi")),
         QStringLiteral("[$CHILOMET$]"), QStringLiteral("[Miles     ]")},
        {"seven characters cut", UnitNames::fromStored(QStringLiteral("Gallons"), QStringLiteral("G."),
                                                       QStringLiteral("Miles"), QStringLiteral("Mi")),
         QStringLiteral("[$UNIT$]"), QStringLiteral("[Gallon]")},
        {"twice in a line", miles, QStringLiteral("$U$/100$K$ e $U$"), QStringLiteral("P. /100Mil e P. ")},
        {"chosen pints", miles, QStringLiteral("$UNIT$$CHILOMET$"), QStringLiteral("Pint  Miles     ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString line = c.line;
        fillUnitPlaceholders(line, c.units);
        EXPECT_EQ(line, c.filled);
    }
}
