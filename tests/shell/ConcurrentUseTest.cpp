#include "shell/ConcurrentUse.h"

#include "FileFault.h"
#include "GroupAccount.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using shell::ConcurrentUse;

namespace {

const QString kRunAlsoBy = QStringLiteral("Il programma e' stato eseguito anche da: ");
const QString kCloseOther =
    QStringLiteral("Chiudere il programma sull'altra utenza per evitare errori nell'applicazione");

// One computer running the program over a working folder that other stations share.
struct Station {
    Station(const support::TempWorkFolder& shared, const QString& user, const QString& computer)
        : system{user, computer, QStringLiteral(".")}, log(shared.folder(), clock, system),
          services{shared.folder(), clock, dialogs, system, log, end, urls, beeper, ports, QString()},
          use(services, {knownReceiverOwner, usrFilePath, machineCode, settings}, [](int n) {
              return n == 679 ? kRunAlsoBy : n == 680 ? kCloseOther : QString();
          }) {
        use.startOnlineDownload = [this] { ++downloads; };
    }
    QString tag() const { return system.stationTag(); }
    void start() {
        use.checkAtStart();
        use.takeReceiverRoleAtStart();
    }
    // The shutdown's part: the settings save gives the role up, then the logout lines.
    void end_() {
        use.giveUpReceiverRole();
        ASSERT_TRUE(use.writeLogoutLines().ok());
    }

    support::FixedClock clock;
    support::ScriptedDialogs dialogs;
    platform::SystemInfo system;
    shell::EventLog log;
    platform::EndRequest end;
    support::RecordingUrlOpener urls;
    support::RecordingBeeper beeper;
    platform::PortMap ports;
    shell::Services services;
    QString knownReceiverOwner;
    QString usrFilePath;
    QString machineCode = QStringLiteral("0000");
    shell::ProgramSettings settings{QString(), QString()};
    int downloads = 0;
    ConcurrentUse use;
};

std::optional<QByteArray> fileOf(const support::TempWorkFolder& f, const char* name) {
    if (!f.exists(QLatin1String(name))) return std::nullopt;
    return f.read(QLatin1String(name));
}

QByteArray logOf(const support::TempWorkFolder& f) {
    return f.exists(QStringLiteral("VIREO.LOG")) ? f.read(QStringLiteral("VIREO.LOG")) : QByteArray();
}

}  // namespace

// This station is mario-UFFICIO1; "luigi-UFFICIO2" is another one.
TEST(ConcurrentUse, StartReadsBothFilesWarnsBlocksAndTakesTheRole) {
    const char* kNone = nullptr;
    struct Case {
        const char* name;
        const char* usr;       // winvirfree.usr before, nullptr: absent
        const char* receiver;  // volserver.usr before
        bool volServer;
        bool notice;
        bool blocked;
        const char* owner;          // KnownReceiverOwner after
        const char* receiverAfter;  // volserver.usr after, nullptr: absent
    };
    const Case cases[] = {
        {"first start", kNone, kNone, false, false, false, "", kNone},
        {"first start, receiver switch on", kNone, kNone, true, false, false, "mario-UFFICIO1", "mario-UFFICIO1"},
        {"restart of the receiver", kNone, "mario-UFFICIO1", true, false, false, "mario-UFFICIO1", "mario-UFFICIO1"},
        {"own logout in receiver file", kNone, "LOGOUT:mario-UFFICIO1", true, false, false, "mario-UFFICIO1",
         "mario-UFFICIO1"},
        {"other's logout, switch off", kNone, "LOGOUT:luigi-UFFICIO2", false, false, false, "",
         "LOGOUT:luigi-UFFICIO2"},
        {"another receiver blocks", kNone, "luigi-UFFICIO2", true, false, true, "luigi-UFFICIO2", "luigi-UFFICIO2"},
        {"receiver line with a line end", kNone, "luigi-UFFICIO2\r\n", false, false, true, "luigi-UFFICIO2\n",
         "luigi-UFFICIO2\r\n"},
        {"empty receiver file is no receiver", kNone, "", false, false, false, "", ""},
        {"another station started last", "luigi-UFFICIO2", kNone, false, true, false, "", kNone},
        {"the receiver started last", "luigi-UFFICIO2", "luigi-UFFICIO2", false, false, true, "luigi-UFFICIO2",
         "luigi-UFFICIO2"},
        {"own entry left by a forced end", "mario-UFFICIO1", kNone, false, false, false, "", kNone},
        {"another station ended", "LOGOUT:luigi-UFFICIO2", kNone, false, false, false, "", kNone},
        {"empty concurrent-use file", "", kNone, false, false, false, "", kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder shared;
        if (c.usr) shared.write(QStringLiteral("winvirfree.usr"), c.usr);
        if (c.receiver) shared.write(QStringLiteral("volserver.usr"), c.receiver);
        Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        s.settings.volServer = c.volServer;
        bool told = false;
        s.use.onBlockChanged = [&](bool b) { told = b; };
        s.start();

        EXPECT_EQ(s.dialogs.texts(),
                  c.notice ? QStringList{"Il programma e' in esecuzione da: luigi-UFFICIO2\nChiudere il programma "
                                         "sull'altra utenza per evitare errori nell'applicazione\n"}
                           : QStringList{});
        EXPECT_EQ(logOf(shared).contains("Esecuzione contemporanea in rete del programma da:luigi-UFFICIO2"), c.notice);
        EXPECT_EQ(s.use.blocked(), c.blocked);
        EXPECT_EQ(told, c.blocked);
        EXPECT_EQ(s.knownReceiverOwner, QString::fromLatin1(c.owner));
        EXPECT_EQ(fileOf(shared, "volserver.usr"),
                  c.receiverAfter ? std::optional<QByteArray>(c.receiverAfter) : std::nullopt);
        // Whatever it held, the concurrent-use file now names this station, with no line end.
        EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("mario-UFFICIO1"));
        EXPECT_EQ(s.usrFilePath, shared.file(QStringLiteral("winvirfree.usr")));
    }
}

TEST(ConcurrentUse, TwoStationsWarnOnceAndSayGoodbye) {
    support::TempWorkFolder shared;
    Station a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    Station b(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
    a.start();
    a.use.tick();
    EXPECT_TRUE(a.dialogs.texts().isEmpty());

    // B starts while A runs: B is told at once, A at its next tick, and only once.
    b.start();
    EXPECT_EQ(b.dialogs.texts().size(), 1);
    EXPECT_TRUE(b.dialogs.texts().value(0).startsWith("Il programma e' in esecuzione da: mario-UFFICIO1\n"));
    a.use.tick();
    a.use.tick();
    EXPECT_EQ(a.dialogs.texts(), QStringList{kRunAlsoBy + "luigi-UFFICIO2\n" + kCloseOther});
    EXPECT_EQ(logOf(shared).count("Esecuzione contemporanea in rete del programma da:"), 2);
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("luigi-UFFICIO2"));

    // B ends: A says so, takes the file back, and would warn again at the next foreign entry.
    a.dialogs.clear();
    b.end_();
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("LOGOUT:luigi-UFFICIO2"));
    a.use.tick();
    EXPECT_EQ(a.dialogs.texts(), QStringList{"luigi-UFFICIO2 si e' disconnesso dal programma"});
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("mario-UFFICIO1"));
    // B's shutdown left its logout line in the receiver file too; A clears it and stays unblocked.
    EXPECT_FALSE(shared.exists(QStringLiteral("volserver.usr")));
    EXPECT_FALSE(a.use.blocked());

    Station c(shared, QStringLiteral("anna"), QStringLiteral("MAGAZZINO"));
    c.start();
    a.dialogs.clear();
    a.use.tick();
    EXPECT_EQ(a.dialogs.texts(), QStringList{kRunAlsoBy + "anna-MAGAZZINO\n" + kCloseOther});
}

TEST(ConcurrentUse, ReceiverRoleTakenBlocksOthersAndIsHandedOverAtItsEnd) {
    support::TempWorkFolder shared;
    Station rx(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    Station other(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
    rx.settings.volServer = true;
    rx.start();
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("mario-UFFICIO1"));

    other.start();
    EXPECT_TRUE(other.use.blocked());
    // The receiver's own entry raises no notice on the blocked station, and the receiver itself is never warned.
    EXPECT_TRUE(other.dialogs.texts().isEmpty());
    rx.use.tick();
    other.use.tick();
    EXPECT_TRUE(rx.dialogs.texts().isEmpty());
    EXPECT_TRUE(other.dialogs.texts().isEmpty());
    EXPECT_TRUE(other.use.blocked());

    // The receiver ends: its settings save deletes the receiver file, its shutdown writes its logout line there.
    rx.end_();
    EXPECT_TRUE(rx.knownReceiverOwner.isEmpty());
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("LOGOUT:mario-UFFICIO1"));
    other.use.tick();
    EXPECT_FALSE(other.use.blocked());
    EXPECT_FALSE(shared.exists(QStringLiteral("volserver.usr")));
    EXPECT_EQ(other.dialogs.texts(), QStringList{"mario-UFFICIO1 si e' disconnesso dal programma"});
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("luigi-UFFICIO2"));
    // The unblocked station does not take the role by itself.
    EXPECT_EQ(other.knownReceiverOwner, "mario-UFFICIO1");

    // A blocked station leaves the receiver file alone at its end; an unblocked one writes its logout line.
    support::TempWorkFolder second;
    second.write(QStringLiteral("volserver.usr"), "luigi-UFFICIO2");
    Station blocked(second, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    blocked.start();
    blocked.end_();
    EXPECT_EQ(second.read(QStringLiteral("volserver.usr")), QByteArray("luigi-UFFICIO2"));
    EXPECT_EQ(second.read(QStringLiteral("winvirfree.usr")), QByteArray("LOGOUT:mario-UFFICIO1"));
}

TEST(ConcurrentUse, TheReceiverSwitchBlocksAndReleasesARunningStation) {
    support::TempWorkFolder shared;
    Station a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    Station b(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
    a.settings.volServer = true;
    a.start();
    a.use.switchReceiver(false);
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("LOGOUT:mario-UFFICIO1"));
    b.start();
    EXPECT_FALSE(b.use.blocked());

    ASSERT_TRUE(b.use.switchReceiver(true));
    EXPECT_TRUE(b.settings.volServer);
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("luigi-UFFICIO2"));
    a.use.tick();
    EXPECT_TRUE(a.use.blocked());
    // While another station is its known receiver, A's switch changes nothing.
    a.knownReceiverOwner = b.tag();
    EXPECT_FALSE(a.use.switchReceiver(true));
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("luigi-UFFICIO2"));

    ASSERT_TRUE(b.use.switchReceiver(false));
    EXPECT_FALSE(b.settings.volServer);
    EXPECT_TRUE(b.knownReceiverOwner.isEmpty());
    a.use.tick();
    EXPECT_FALSE(a.use.blocked());
    EXPECT_FALSE(shared.exists(QStringLiteral("volserver.usr")));

    // With its switch on and unblocked, A hears nothing of B leaving, but still takes the file back.
    a.settings.volServer = true;
    a.dialogs.clear();
    b.end_();
    a.use.tick();
    EXPECT_TRUE(a.dialogs.texts().isEmpty());
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("mario-UFFICIO1"));
}

TEST(ConcurrentUse, TheRoleIsNotTakenWhenTheReceiverFileCannotBeWritten) {
    support::TempWorkFolder shared;
    Station a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    a.start();
    QFile::remove(shared.file(QStringLiteral("volserver.usr")));
    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("volserver.usr")));  // a folder in the file's place
    EXPECT_FALSE(a.use.switchReceiver(true));
    EXPECT_FALSE(a.settings.volServer);
    EXPECT_TRUE(a.knownReceiverOwner.isEmpty());
    EXPECT_TRUE(shared.read(QStringLiteral("VIREO.LOG")).contains("volserver.usr non scrivibile"));
}

TEST(ConcurrentUse, AFullDiskAtStartIsToldOnceForEachFileAndNoLogoutIsAnnouncedAgain) {
    using support::FileFault;
    support::TempWorkFolder shared;
    shared.write(QStringLiteral("winvirfree.usr"), "LOGOUT:mario-UFFICIO1");  // this station's last run
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    const QString usrFull = shared.file(QStringLiteral("winvirfree.usr")) + ": " + FileFault::reason(FileFault::Write);
    const QString receiverFull = shared.file(QStringLiteral("volserver.usr")) + ": " + FileFault::reason(FileFault::Write);
    {
        FileFault diskFull(QStringLiteral("winvirfree.usr"), FileFault::Write);
        s.use.checkAtStart();
    }
    {
        FileFault diskFull(QStringLiteral("volserver.usr"), FileFault::Write);
        s.settings.volServer = true;
        s.use.takeReceiverRoleAtStart();
    }
    EXPECT_EQ(s.dialogs.texts(), QStringList({usrFull, receiverFull}));
    EXPECT_TRUE(QString::fromLatin1(logOf(shared)).contains(usrFull));

    // A tick retries without a word, and never announces the logout line the failed write left in place.
    s.settings.volServer = false;  // a station that is not the receiver hears of others leaving
    s.dialogs.clear();
    {
        FileFault diskFull(QStringLiteral("winvirfree.usr"), FileFault::Write);
        for (int tick = 0; tick < 3; ++tick) s.use.tick();
        EXPECT_EQ(diskFull.hits(), 3);
    }
    EXPECT_EQ(s.dialogs.texts(), QStringList());
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("LOGOUT:mario-UFFICIO1"));
    s.use.tick();  // room again: the file names this station
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("mario-UFFICIO1"));
    EXPECT_EQ(s.dialogs.texts(), QStringList());

    // Another station leaving is announced once while the disk is full again, and the new failure is told again.
    shared.write(QStringLiteral("winvirfree.usr"), "LOGOUT:luigi-UFFICIO2");
    {
        FileFault diskFull(QStringLiteral("winvirfree.usr"), FileFault::Write);
        for (int tick = 0; tick < 3; ++tick) s.use.tick();
    }
    EXPECT_EQ(s.dialogs.texts(), QStringList({usrFull, "luigi-UFFICIO2 si e' disconnesso dal programma"}));
}

// A receiver file with a bad sector may name another station: the role is not taken (two receivers would store the
// same pushed records), and the read error is told once, however many ticks read it meanwhile.
TEST(ConcurrentUse, AReceiverFileThatCannotBeReadIsToldOnceAndTheRoleIsNotTaken) {
    using support::FileFault;
    support::TempWorkFolder shared;
    shared.write(QStringLiteral("volserver.usr"), "luigi-UFFICIO2");
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    s.settings.volServer = true;
    {
        FileFault bad(QStringLiteral("volserver.usr"), FileFault::Read, 0);
        s.start();
        for (int tick = 0; tick < 3; ++tick) s.use.tick();
    }
    EXPECT_TRUE(s.knownReceiverOwner.isEmpty());
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("luigi-UFFICIO2"));
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    EXPECT_TRUE(s.dialogs.texts()[0].contains("volserver.usr") && s.dialogs.texts()[0].contains(FileFault::reason(FileFault::Read)));
    s.use.tick();  // read again: the other receiver blocks this station as usual
    EXPECT_TRUE(s.use.blocked());
}

// A link planted in the receiver file's place is refused as one that cannot be read: told once with the file and the
// reason, the role not taken, the file the link names untouched.
TEST(ConcurrentUse, AReceiverFileThatIsALinkIsToldAndTheRoleIsNotTaken) {
    support::TempWorkFolder shared;
    shared.write(QStringLiteral("elsewhere.txt"), "luigi-UFFICIO2");
    ASSERT_TRUE(QFile::link(shared.file(QStringLiteral("elsewhere.txt")), shared.file(QStringLiteral("volserver.usr"))));
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    s.settings.volServer = true;
    s.start();
    for (int tick = 0; tick < 3; ++tick) s.use.tick();
    EXPECT_TRUE(s.knownReceiverOwner.isEmpty());
    EXPECT_EQ(shared.read(QStringLiteral("elsewhere.txt")), QByteArray("luigi-UFFICIO2"));
    ASSERT_EQ(s.dialogs.texts().size(), 1);
    EXPECT_EQ(s.dialogs.texts()[0], "Impossibile leggere " + shared.file(QStringLiteral("volserver.usr")) +
                                        ": al suo posto c'e' un collegamento simbolico, non seguito");
}

TEST(ConcurrentUse, AutomaticDownloadStartsOncePerRunOnceACustomerCodeIsKnown) {
    support::TempWorkFolder shared;
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    s.start();
    s.use.tick();
    EXPECT_EQ(s.downloads, 0);  // autoScarico "NO"

    s.settings.autoScarico = QStringLiteral("SI");
    s.use.tick();
    EXPECT_EQ(s.downloads, 0);  // customer code "0000"

    // A tick that comes while the download runs (it lets the event loop run) starts no second one.
    s.use.startOnlineDownload = [&] {
        ++s.downloads;
        s.use.tick();
    };
    s.machineCode = QStringLiteral("0042");
    s.use.tick();
    s.use.tick();
    EXPECT_EQ(s.downloads, 1);
}

TEST(ConcurrentUse, LogoutStopsAtAnUnwritableFileAndMarkersGoOnRelease) {
    support::TempWorkFolder shared;
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    s.start();
    // The concurrent-use file cannot be replaced: the receiver file is not written either.
    ASSERT_TRUE(QFile::remove(shared.file(QStringLiteral("winvirfree.usr"))));
    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("winvirfree.usr")));
    EXPECT_FALSE(s.use.writeLogoutLines().ok());
    EXPECT_FALSE(shared.exists(QStringLiteral("volserver.usr")));

    shared.write(QStringLiteral("RIFOONLINE.TXT"), "x");
    shared.write(QStringLiteral("nopc.txt"), "SCARICO DA CARTA");
    s.use.releaseDirectButtons();
    EXPECT_FALSE(shared.exists(QStringLiteral("RIFOONLINE.TXT")));
    EXPECT_FALSE(shared.exists(QStringLiteral("nopc.txt")));
    s.use.releaseDirectButtons();  // nothing left to delete: no error
}

// What another member may put at the concurrent-use files: a FIFO or a link at winvirfree.usr is told once and left
// as it stands, however many ticks and the logout; a volserver.usr this account may not write (read-only, or
// another account's) holding another station's logout is left as it is, never removed and made anew.
TEST(ConcurrentUse, APlantedOrUnwritableFileIsToldAndLeft) {
    enum class Planted { Fifo, Link, ReadOnlyReceiver };
    const struct {
        const char* name;
        Planted planted;
    } kCases[] = {{"a FIFO at winvirfree.usr", Planted::Fifo},
                  {"a link at winvirfree.usr", Planted::Link},
                  {"a read-only volserver.usr with another station's logout", Planted::ReadOnlyReceiver}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder shared(support::TempWorkFolder::Reach::EveryAccount);
        const QByteArray usr = QFile::encodeName(shared.file(QStringLiteral("winvirfree.usr")));
        const QByteArray receiver = QFile::encodeName(shared.file(QStringLiteral("volserver.usr")));
        if (c.planted == Planted::Fifo) {
            ASSERT_EQ(::mkfifo(usr.constData(), 0660), 0);
        } else if (c.planted == Planted::Link) {
            ASSERT_EQ(::symlink("elsewhere.txt", usr.constData()), 0);
        } else {
            shared.write(QStringLiteral("volserver.usr"), "LOGOUT:luigi-UFFICIO2");
        }
        support::group::shareWithTheGroup(shared.path());
        if (c.planted == Planted::ReadOnlyReceiver) {
            ASSERT_EQ(::chmod(receiver.constData(), 0440), 0);
        }
        // As an ordinary account of the group: root may write any file.
        EXPECT_TRUE(support::group::inChild([&] {
            support::group::becomeAccount();
            Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
            s.start();
            for (int tick = 0; tick < 3; ++tick) s.use.tick();
            (void)s.use.writeLogoutLines();
            struct stat st {};
            if (c.planted == Planted::ReadOnlyReceiver) {
                EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), "LOGOUT:luigi-UFFICIO2");
                return;
            }
            ASSERT_EQ(::lstat(usr.constData(), &st), 0);
            EXPECT_TRUE(c.planted == Planted::Fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
            EXPECT_EQ(s.dialogs.texts().filter(QStringLiteral("winvirfree.usr")).size(), 1)
                << s.dialogs.texts().join(QStringLiteral("\n")).toStdString();
        }));
    }
}
