// The guard in front of every box, and the notices file that a run nobody attends leaves for the next start with a
// user: taken before it is shown, so a notice written meanwhile waits for the start after; read only at its tail.
#include "platform/AccountSeal.h"
#include "platform/ChangeJournal.h"
#include "platform/TakenFile.h"
#include "platform/TextFile.h"
#include "shell/BoxGuard.h"
#include "shell/LeftChanges.h"
#include "shell/Notices.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

using platform::Dialogs;

namespace {

QString notices(const support::TestServices& s) {
    return s.tmp.exists(shell::kLeftNoticesFile) ? platform::text::fromDisk(s.tmp.read(shell::kLeftNoticesFile)) : QString();
}

QStringList takenLeft(const support::TestServices& s) {
    return QDir(s.tmp.path()).entryList({QStringLiteral("avvisi.txt.preso-*")}, QDir::Files);
}

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

// Nobody attends: no box reaches the screen, whatever kind; each text is logged and left once as a notice, and a
// question takes the answer that goes no further.
TEST(BoxGuard, InARunNobodyAttendsNoBoxShowsItsTextIsLeftOnceAndQuestionsGoNoFurther) {
    const struct {
        const char* name;
        std::function<int(Dialogs&)> ask;  // the answer as a number: a button, or 1 for a value given
        int unattendedAnswer;
    } cases[] = {
        {"ok box", [](Dialogs& d) { return d.messageBox("T ok", "C", Dialogs::OkOnly, Dialogs::Critical); }, Dialogs::Ok},
        {"ok-cancel", [](Dialogs& d) { return d.messageBox("T okcancel", "C", Dialogs::OkCancel, Dialogs::Question, Dialogs::Ok); },
         Dialogs::Cancel},
        {"yes-no", [](Dialogs& d) { return d.messageBox("T yesno", "C", Dialogs::YesNo, Dialogs::Question); }, Dialogs::No},
        {"yes-no-cancel", [](Dialogs& d) { return d.messageBox("T ync", "C", Dialogs::YesNoCancel, Dialogs::Question); },
         Dialogs::Cancel},
        {"retry-cancel", [](Dialogs& d) { return d.messageBox("T rc", "C", Dialogs::RetryCancel, Dialogs::Question); },
         Dialogs::Cancel},
        {"abort-retry-ignore",
         [](Dialogs& d) { return d.messageBox("T ari", "C", Dialogs::AbortRetryIgnore, Dialogs::Question); }, Dialogs::Abort},
        {"yes-abort", [](Dialogs& d) { return d.messageBox("T ya", "C", Dialogs::YesAbort, Dialogs::Question); }, Dialogs::Abort},
        {"input", [](Dialogs& d) { return d.inputQuery("C", "T input", "v").has_value() ? 1 : 0; }, 0},
        {"open file", [](Dialogs& d) { return d.openFile("C", ".", "*.txt").path.isEmpty() ? 0 : 1; }, 0},
        {"save file", [](Dialogs& d) { return d.saveFileName("C", ".", "*.txt").isEmpty() ? 0 : 1; }, 0},
        {"info box", [](Dialogs& d) { return d.infoBox("C", {"T info"}, "non mostrare") ? 1 : 0; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.services.programArgument = QStringLiteral("scarico");
        EXPECT_EQ(c.ask(s.services.dialogs), c.unattendedAnswer);
        c.ask(s.services.dialogs);  // met again in the same run
        EXPECT_TRUE(s.dialogs.shown().isEmpty());
        EXPECT_TRUE(platform::text::fromDisk(s.tmp.read("VIREO.LOG")).contains("Avviso al prossimo avvio: C"));
        const QString left = notices(s);
        EXPECT_EQ(left.count(QRegularExpression(QStringLiteral("^Avviso \\d+ del 13/12/2024 10:15:30 - SCARICO:$"),
                                                QRegularExpression::MultilineOption)),
                  1)
            << left.toStdString();

        // With a user at the window the same call shows its box and leaves nothing.
        support::TestServices attended;
        c.ask(attended.services.dialogs);
        EXPECT_EQ(attended.dialogs.shown().size(), 1);
        EXPECT_FALSE(attended.tmp.exists(shell::kLeftNoticesFile));
    }
}

// In the test build a box that reaches the screen in a run nobody attends, past the guard, fails the test.
TEST(BoxGuard, ABoxPastTheGuardInARunNobodyAttendsFailsTheTest) {
    support::TestServices s;
    s.services.programArgument = QStringLiteral("TELEFONA");
    EXPECT_NONFATAL_FAILURE(s.dialogs.showMessage(QStringLiteral("direct")), "a box in a run that nobody attends");
}

// The notices are taken before they are shown: one written while the box is open is kept for the next start and
// shown there, once; each start shows what it took once and removes it.
TEST(LeftNotices, ANoticeWrittenWhileTheBoxIsOpenIsShownOnceAtTheNextStart) {
    support::TestServices s;
    s.services.programArgument = QStringLiteral("SCARICO");
    s.services.dialogs.showMessage(QStringLiteral("primo avviso"));
    s.services.programArgument.clear();

    bool takenWhileShown = false;
    s.dialogs.onNextBox([&s, &takenWhileShown] {
        takenWhileShown = !s.tmp.exists(shell::kLeftNoticesFile) && takenLeft(s).size() == 1;
        // Another run (this program's companion, another station) leaves a notice meanwhile.
        shell::leaveNotice(s.services, QStringLiteral("secondo avviso"));
    });
    shell::showLeftNotices(s.services);
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    EXPECT_TRUE(takenWhileShown);
    EXPECT_TRUE(s.dialogs.texts()[0].contains("primo avviso"));
    EXPECT_FALSE(s.dialogs.texts()[0].contains("secondo avviso"));
    EXPECT_TRUE(takenLeft(s).isEmpty());
    ASSERT_TRUE(notices(s).contains("secondo avviso"));
    // A new file numbers its notices from one again.
    EXPECT_TRUE(notices(s).startsWith("Avviso 1 del ")) << notices(s).toStdString();

    s.dialogs.clear();
    shell::showLeftNotices(s.services);
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    EXPECT_TRUE(s.dialogs.texts()[0].contains("secondo avviso"));
    EXPECT_FALSE(s.dialogs.texts()[0].contains("primo avviso"));
    s.dialogs.clear();
    shell::showLeftNotices(s.services);
    EXPECT_TRUE(s.dialogs.texts().isEmpty());
    EXPECT_FALSE(s.tmp.exists(shell::kLeftNoticesFile));
}

// A start killed while it showed the notices left them under their taken name: the next start shows and removes
// them. A taken file whose reader still shows it (another station's start) is left to that reader.
TEST(LeftNotices, NoticesAKilledStartHadTakenAreShownThoseBeingShownElsewhereAreLeft) {
    support::TestServices s;
    s.tmp.write("avvisi.txt.preso-99999-0", "Avviso 1 del 12/12/2024 08:00:00 - TELEFONA:\r\nrimasto\r\n\r\n");
    s.tmp.write(shell::kLeftNoticesFile, "Avviso 1 del 13/12/2024 09:00:00 - SONDE:\r\naltrove\r\n\r\n");
    auto elsewhere = platform::TakenFile::take(s.tmp.path(), shell::kLeftNoticesFile, s.clock);
    ASSERT_TRUE(elsewhere.ok());
    s.tmp.write(shell::kLeftNoticesFile, "Avviso 1 del 13/12/2024 10:00:00 - SCARICO:\r\nnuovo\r\n\r\n");

    shell::showLeftNotices(s.services);
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    const QString shown = s.dialogs.texts()[0];
    EXPECT_TRUE(shown.contains("rimasto") && shown.contains("nuovo")) << shown.toStdString();
    EXPECT_LT(shown.indexOf("rimasto"), shown.indexOf("nuovo"));
    EXPECT_FALSE(shown.contains("altrove"));
    EXPECT_EQ(takenLeft(s), QStringList{elsewhere.value().takenName()});
    EXPECT_FALSE(s.tmp.exists(shell::kLeftNoticesFile));
}

// A notices file grown huge (runs failing for months, a file planted by another account): only its last notices are
// read and shown, after a line that counts those before them; memory and time stay small whatever its size.
TEST(LeftNotices, AHugeFileIsReadOnlyAtItsTailAndCountsTheNoticesBefore) {
    support::TestServices s;
    {
        QFile f(s.tmp.file(shell::kLeftNoticesFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30));  // a gigabyte of nothing, no disk taken
        ASSERT_TRUE(f.seek(f.size()));
        QByteArray tail;
        for (int n = 5000; n < 5400; ++n)
            tail += "Avviso " + QByteArray::number(n) + " del 12/12/2024 08:00:00 - TELEFONA:\r\nscarico fallito " +
                    QByteArray::number(n) + "\r\n\r\n";
        ASSERT_EQ(f.write(tail), tail.size());
    }
    s.services.programArgument = QStringLiteral("SONDE");
    s.services.dialogs.showMessage(QStringLiteral("l'ultimo"));
    s.services.programArgument.clear();

    const long peakBefore = peakKiB();
    QElapsedTimer took;
    took.start();
    shell::showLeftNotices(s.services);
    EXPECT_LT(took.elapsed(), 5000);
    EXPECT_LT(peakKiB() - peakBefore, 64 * 1024);

    ASSERT_EQ(s.dialogs.texts().size(), 1);
    const QString shown = s.dialogs.texts()[0];
    EXPECT_LT(shown.size(), int(shell::kShownNotices) + 200);
    // Numbered on from the file's last notice.
    EXPECT_TRUE(shown.contains("Avviso 5400 del 13/12/2024 10:15:30 - SONDE:\nl'ultimo")) << shown.right(300).toStdString();
    const auto count = QRegularExpression(QStringLiteral("\\((\\d+) avvisi precedenti non mostrati")).match(shown);
    const auto first = QRegularExpression(QStringLiteral("^Avviso (\\d+) del"), QRegularExpression::MultilineOption).match(shown);
    ASSERT_TRUE(count.hasMatch() && first.hasMatch()) << shown.left(300).toStdString();
    EXPECT_EQ(count.captured(1).toInt(), first.captured(1).toInt() - 1);
    EXPECT_GT(count.captured(1).toInt(), 5000);
    EXPECT_FALSE(s.tmp.exists(shell::kLeftNoticesFile));
    EXPECT_TRUE(takenLeft(s).isEmpty());
}

// The file is the group's to write: headings numbered 0 or 1 all along give no count of the notices not shown,
// never a negative one.
TEST(LeftNotices, HeadingsThatCountNothingBeforeThemGiveNoCountOfThoseNotShown) {
    for (const QByteArray number : {"0", "1"}) {
        SCOPED_TRACE(number.constData());
        support::TestServices s;
        QByteArray file;
        while (file.size() <= shell::kShownNotices)
            file += "Avviso " + number + " del 12/12/2024 08:00:00 - TELEFONA:\r\nscarico fallito\r\n\r\n";
        s.tmp.write(shell::kLeftNoticesFile, file);
        shell::showLeftNotices(s.services);
        ASSERT_EQ(s.dialogs.texts().size(), 1);
        const QString shown = s.dialogs.texts()[0];
        EXPECT_TRUE(shown.contains("\n\n(Avvisi precedenti non mostrati: sono nel registro eventi VIREO.LOG)\n\nAvviso " +
                                   number + " del"))
            << shown.left(300).toStdString();
    }
}

// The notices file is shared by every account of the group: a heading whose number no real count reaches (planted,
// or cut out of a longer line) is no notice to number on from, and the next notice starts again at one.
TEST(LeftNotices, ANumberTooLargeToFollowOnFromStartsTheCountAgain) {
    support::TestServices s;
    s.tmp.write(shell::kLeftNoticesFile, "Avviso 2147483647 del 12/12/2024 08:00:00 - TELEFONA:\r\nposto\r\n\r\n");
    s.services.programArgument = QStringLiteral("SCARICO");
    shell::leaveNotice(s.services, QStringLiteral("dopo"));
    EXPECT_TRUE(notices(s).contains("Avviso 1 del 13/12/2024 10:15:30 - SCARICO:\ndopo")) << notices(s).toStdString();
}

// A last line without its end (another account's writer, a cut write): the next notice still starts on a line of its
// own, numbered on from the last heading, and the one after it follows on.
TEST(LeftNotices, ANoticeAfterALastLineWithoutItsEndStartsOnALineOfItsOwn) {
    support::TestServices s;
    s.tmp.write(shell::kLeftNoticesFile, "Avviso 5 del 12/12/2024 08:00:00 - TELEFONA:\r\nriga senza fine");
    s.services.programArgument = QStringLiteral("SCARICO");
    shell::leaveNotice(s.services, QStringLiteral("primo"));
    shell::leaveNotice(s.services, QStringLiteral("secondo"));
    const QString left = notices(s);
    EXPECT_TRUE(left.contains("riga senza fine\nAvviso 6 del 13/12/2024 10:15:30 - SCARICO:\nprimo\n")) << left.toStdString();
    EXPECT_TRUE(left.contains("\nAvviso 7 del 13/12/2024 10:15:30 - SCARICO:\nsecondo\n")) << left.toStdString();
}

// Any account that can open the notices file can hold a lock on it as long as it likes (a read lock is enough): a run
// that leaves a notice and a start that takes them each give up after their limit and go on; the event log says
// what was not left, and the notices wait for a start that can take them.
TEST(LeftNotices, ALockHeldOnTheFileHoldsNoRunBeyondItsLimit) {
    support::TestServices s;
    s.clock.setScale(0.5);  // the limit in 1.5 s: far above what a notice that does not wait takes on a loaded machine
    s.tmp.write(shell::kLeftNoticesFile, "Avviso 1 del 12/12/2024 08:00:00 - TELEFONA:\r\nvecchio\r\n\r\n");
    const int held = ::open(QFile::encodeName(s.tmp.file(shell::kLeftNoticesFile)).constData(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
    const qint64 limit = s.clock.realMs(platform::kLockWaitMs);

    s.services.programArgument = QStringLiteral("AGGDATA2");
    QElapsedTimer took;
    took.start();
    s.services.dialogs.showMessage(QStringLiteral("non lasciato"));
    EXPECT_GE(took.elapsed(), limit);
    EXPECT_LT(took.elapsed(), limit + 2000);
    const QString log = platform::text::fromDisk(s.tmp.read("VIREO.LOG"));
    EXPECT_TRUE(log.contains("Avviso al prossimo avvio: non lasciato")) << log.toStdString();
    EXPECT_TRUE(log.contains("Avviso non lasciato per il prossimo avvio: avvisi.txt: bloccato da un altro programma"))
        << log.toStdString();
    EXPECT_FALSE(notices(s).contains("non lasciato"));
    // The run's next notice does not wait again.
    took.restart();
    s.services.dialogs.showMessage(QStringLiteral("nemmeno questo"));
    EXPECT_LT(took.elapsed(), limit);
    EXPECT_TRUE(platform::text::fromDisk(s.tmp.read("VIREO.LOG")).contains("Avviso al prossimo avvio: nemmeno questo"));

    s.services.programArgument.clear();
    took.restart();
    shell::showLeftNotices(s.services);
    EXPECT_LT(took.elapsed(), limit + 2000);
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    EXPECT_TRUE(s.dialogs.texts()[0].contains("avvisi.txt: non letto")) << s.dialogs.texts()[0].toStdString();
    EXPECT_TRUE(notices(s).contains("vecchio"));

    ::close(held);
    s.dialogs.clear();
    shell::showLeftNotices(s.services);
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    EXPECT_TRUE(s.dialogs.texts()[0].contains("vecchio"));
}

// The guard bounds every text before a box or a notice takes it, however many lines or characters it was given,
// and cuts it between whole characters: never between the two halves of one outside the basic plane (a lone half
// does not read back) nor between a letter and its mark.
TEST(BoxGuard, EveryTextIsBoundedInLinesAndCharacters) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString accented = QString::fromUtf8("e\xCC\x81");
    const struct {
        const char* name;
        QString text;
        QString kept;  // what the text before the cut line ends with
    } cases[] = {
        {"many short lines", QString(1 << 20, QLatin1Char('\n')), {}},
        {"one long line", QString(1 << 20, QLatin1Char('x')), {}},
        {"characters outside the basic plane", QLatin1Char('x') + face.repeated(1 << 16), face},
        {"letters with their marks", QLatin1Char('x') + accented.repeated(1 << 16), accented},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.services.dialogs.showMessage(c.text);
        s.services.dialogs.infoBox(QStringLiteral("C"), {c.text}, QString());
        ASSERT_EQ(s.dialogs.texts().size(), 2);
        for (const QString& shown : s.dialogs.texts()) {
            EXPECT_LE(shown.count(QLatin1Char('\n')), shell::BoxGuard::kBoxLines + 1);
            EXPECT_LE(shown.size(), shell::BoxGuard::kBoxCharacters + 100);
            EXPECT_TRUE(shown.endsWith("non mostrato per intero)")) << shown.right(100).toStdString();
            EXPECT_TRUE(shown.left(shown.lastIndexOf(QLatin1Char('\n'))).endsWith(c.kept));
            EXPECT_EQ(QString::fromUtf8(shown.toUtf8()), shown);
        }
        s.services.programArgument = QStringLiteral("comando1");
        s.services.dialogs.showMessage(c.text);
        EXPECT_LE(notices(s).count(QLatin1Char('\n')), shell::kNoticeLines + 4);
        EXPECT_LE(notices(s).size(), shell::kNoticeLimit + 200);
        EXPECT_LE(s.tmp.read("VIREO.LOG").size(), shell::BoxGuard::kBoxCharacters + 1000);
    }
}

// Journals another account planted, each as large as a start reads: a refused name of line breaks, a thousand steps
// that fail, and more journals than a box should list. The start with a user tells them all in one box of bounded
// size, in bounded memory, and logs a bounded text of a few of them and the count of the others. (No clock is read:
// a loaded machine under the sanitizers takes seconds where a plain build takes a fraction of one; the texts' bounds
// are what keep the time.)
TEST(LeftChanges, PlantedJournalsAreToldInOneBoundedBox) {
    support::TestServices s;
    s.tmp.write("VIREO.SAV", "old\r\n");
    s.tmp.write("wvfchange-1-0.jnl", "C\tprova\nA\t1\t0\t/" + QByteArray("%0A").repeated(80000) + "\t1\t1\n");
    s.tmp.write("wvfchange-1-1.jnl", "C\tprova\n" + QByteArray("A\t1\t0\tVIREO.SAV\t1\t1\n").repeated(1000));
    for (int n = 2; n < 40; ++n)
        s.tmp.write("wvfchange-999999-" + QString::number(n) + ".jnl", "C\tprova\nA\t1\t0\t../fuori.txt\t1\t1\n");

    [[maybe_unused]] const long peakBefore = peakKiB();
    shell::endLeftChanges(s.services);
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer keeps freed memory aside, so the peak tells nothing there
    EXPECT_LT(peakKiB() - peakBefore, 64 * 1024);
#endif

    ASSERT_EQ(s.dialogs.texts().size(), 1);
    const QString told = s.dialogs.texts()[0];
    EXPECT_LE(told.size(), shell::BoxGuard::kBoxCharacters + 100);
    EXPECT_LT(told.count(QLatin1Char('\n')), 200) << told.left(2000).toStdString();
    EXPECT_TRUE(told.contains("wvfchange-1-0.jnl: /??????") && told.contains("fuori dalla cartella")) << told.left(2000).toStdString();
    EXPECT_TRUE(told.contains("e altri 980 file")) << told.left(3000).toStdString();
    EXPECT_TRUE(told.contains("e altri 35 avvisi sulle operazioni interrotte")) << told.right(500).toStdString();
    EXPECT_EQ(s.tmp.read("VIREO.SAV"), "old\r\n");
    EXPECT_LT(s.tmp.read("VIREO.LOG").size(), 40 * 1024);
    EXPECT_TRUE(s.tmp.read("VIREO.LOG").contains("altre 30 righe non scritte"));
}

// A thousand journals planted where a start cannot tell whether later changes stored after them (no length noted,
// the lock file's count moved on): each waits for its user, and no change runs over them. What is told of them, in
// the log, the box and the refusal of every change after, names a few of them and the count of the others.
TEST(LeftChanges, AThousandWaitingJournalsAreToldByAFewAndTheirCount) {
    support::TestServices s;
    s.tmp.write("VIREO.SAV", "old\r\nlater\r\n");
    struct stat st {}, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(s.tmp.file("VIREO.SAV")).constData(), &st), 0);
    ASSERT_EQ(::stat(QFile::encodeName(s.tmp.path()).constData(), &folder), 0);
    s.tmp.write("wvfscrittura.lck", "\r\n99\r\n");
    const QByteArray steps = "C\tprova\t7\t" + QByteArray::number(quint64(folder.st_ino)) + "\nA\t1\t5\tVIREO.SAV\t" +
                             QByteArray::number(quint64(st.st_dev)) + '\t' + QByteArray::number(quint64(st.st_ino)) + '\n';
    for (int n = 0; n < 1000; ++n) s.tmp.write("wvfchange-9" + QString::number(n) + "-0.jnl", steps);

    shell::endLeftChanges(s.services);
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    const QString told = s.dialogs.texts()[0];
    EXPECT_LE(told.size(), shell::BoxGuard::kBoxCharacters + 100);
    EXPECT_TRUE(told.contains("Nessuna esecuzione può concluderla da sola") && told.contains("e altri 995 avvisi"))
        << told.left(3000).toStdString();
    const qint64 logged = s.tmp.read("VIREO.LOG").size();
    EXPECT_LT(logged, 40 * 1024);

    // A change stops on them, and says so naming three and the count.
    platform::ChangeJournal change(s.tmp.path(), QStringLiteral("prova"));
    const auto begun = change.begin();
    ASSERT_FALSE(begun.ok());
    EXPECT_EQ(begun.fault(), platform::Fault::Busy);
    EXPECT_TRUE(begun.error().detail.endsWith(" e altri 997")) << qPrintable(begun.error().detail.right(300));
    EXPECT_LT(begun.error().detail.size(), 1000);
    EXPECT_EQ(s.tmp.read("VIREO.SAV"), "old\r\nlater\r\n");
    EXPECT_EQ(QDir(s.tmp.path()).entryList({"wvfchange-*.jnl"}).size(), 1000);
}

// What a start could not end right is told, never taken for done: a decided change whose new version went is "non
// completata per intero" with its file, never "completata"; a run whose journals go without proof says so with the
// secret's file, in a box when attended and as a notice when nobody attends.
TEST(LeftChanges, AChangeNotEndedWholeAndARunWithoutItsProofAreTold) {
    std::vector<std::unique_ptr<support::TestServices>> folders;  // each its own folder to the end: told once a folder
    for (const bool attended : {true, false}) {
        SCOPED_TRACE(attended ? "attended" : "unattended");
        support::TestServices& s = *folders.emplace_back(std::make_unique<support::TestServices>());
        if (!attended) s.services.programArgument = QStringLiteral("SCARICO");
        const QString secret = platform::AccountSeal::keyFileName();
        s.tmp.write(secret, QByteArray(platform::AccountSeal::kKeyBytes, 'k'));
        ASSERT_EQ(::chmod(QFile::encodeName(s.tmp.file(secret)).constData(), 0644), 0);
        s.tmp.write("stock.txt", "old stock\r\n");
        s.tmp.write("wvfchange-1-0.jnl", "C\tprova\nR\tstock.txt.~wvf-0a1b2c3d\tstock.txt\t1\t1\nD\t\n");

        shell::endLeftChanges(s.services);
        const QString told = attended ? s.dialogs.texts().join("\n") : notices(s);
        EXPECT_TRUE(told.contains("non applicata all'avvio") && told.contains("stock.txt: la nuova versione"))
            << qPrintable(told);
        EXPECT_TRUE(told.contains(secret) && told.contains("Sigillo")) << qPrintable(told);
        EXPECT_FALSE(s.tmp.read("VIREO.LOG").contains("completata all'avvio: prova"));
        EXPECT_EQ(s.tmp.read("stock.txt"), "old stock\r\n");
    }
}
