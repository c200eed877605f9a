// Several accounts share one installation through a group: every path that puts a new version of a file in place,
// and every copy it keeps of the old one, keeps the mode and the group the file had. A private file (0600) stays
// private, a group's file (0640, 0660) stays its group's, whatever the umask of the account that rewrites it.
#include "archive/ArchiveWriter.h"
#include "archive/RegistryFile.h"
#include "cards/DeskFiles.h"
#include "maintenance/MaintenanceFiles.h"
#include "messages/MessageTable.h"
#include "platform/AppendFile.h"
#include "platform/AppendedFileReplacement.h"
#include "platform/AtomicFile.h"
#include "reports/ArchivePanel.h"
#include "reports/ExportDeletion.h"
#include "reports/ReportOutputFile.h"
#include "shell/ProgramSettings.h"
#include "shell/StartupFiles.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"

#include "GroupAccount.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRecord = "0001,0012,0001,01,0010.00,09,00,20240305,0000100,00,0000,0000,000\r\n";

struct Rewrite {
    const char* name;
    QStringList files;                                      // made first, then given the mode and the group
    std::function<void(support::TestServices&)> make;       // the files as the installation holds them
    std::function<platform::Status(support::TestServices&)> run;
    QStringList kept;                                       // files and backup folders that must keep them after
    bool replaces = true;  // `files` are replaced by new versions (false: converted into other files, left as they are)
};

platform::Status ok(bool done) { return done ? platform::success() : platform::Status(platform::failure(platform::Fault::WriteFailed)); }

const Rewrite kRewrites[] = {
    {"settings file", {"winvirfree.ini"},
     [](auto& t) { t.tmp.write("winvirfree.ini", "[Data]\r\nProxyPw=segreta\r\n"); },
     [](auto& t) {
         shell::ProgramSettings settings(shell::ProgramSettings::pathFor(t.tmp.folder(), "winvirfree"), QString());
         if (auto st = settings.load(t.tmp.folder()); !st.ok()) return st;
         return settings.save();
     },
     {"winvirfree.ini"}},
    {"pump tables, one change over two files", {"pompe.txt", "prodotti.txt"},
     [](auto& t) { (void)tanks::PumpAssignment(t.tmp.folder()).load(); },
     [](auto& t) {
         tanks::PumpAssignment pumps(t.tmp.folder());
         if (auto st = pumps.load(); !st.ok()) return st;
         pumps.setTank(1, 2);
         pumps.setProduct(1, 3);
         const auto saved = pumps.save(true);
         return saved.ok() ? platform::success() : platform::Status(saved.error());
     },
     {"pompe.txt", "prodotti.txt"}},
    {"export-and-delete: the archive and its backup", {"vireo.sav"},
     [](auto& t) { t.tmp.write("vireo.sav", kRecord + kRecord); },
     [](auto& t) {
         const auto mark = platform::AppendedFileMark::take(t.tmp.file("vireo.sav"));
         reports::ReportOutputFile kept;  // the records not exported, as the report writes them
         if (auto st = kept.open(t.tmp.file("vireo.tmp"), true); !st.ok()) return st;
         kept.writeBytes(kRecord);
         if (auto st = kept.commit(); !st.ok()) return st;
         const auto replaced = reports::replaceArchive(t.tmp.folder(), t.clock.now(), mark, t.tmp.file("vireo.tmp"), kRecord.size());
         return replaced.ok() ? platform::success() : platform::Status(replaced.error());
     },
     {"vireo.sav", "BKStorico/"}},
    {"tank register and its backup", {"storicomovimenti.txt"},
     [](auto& t) { t.tmp.write("storicomovimenti.txt", "00,20240306,10,00,A,000001.00,00000,x\r\n"); },
     [](auto& t) {
         messages::MessageTable messages;
         tanks::TankRegister reg(t.services, messages);
         return reg.addLines({"00,20240307,10,00,A,000002.00,00000,y"});
     },
     {"storicomovimenti.txt", "BKStoMov/"}},
    {"a download's batch file", {"VIREO.ULT"},
     [](auto& t) { t.tmp.write("VIREO.ULT", kRecord); },
     [](auto& t) {
         archive::ArchiveWriter writer(t.tmp.folder());
         if (auto st = writer.open(archive::ArchiveWriter::LastBatch); !st.ok()) return st;
         if (auto st = writer.appendLine(archive::ArchiveWriter::LastBatch, QString::fromLatin1(kRecord.trimmed())); !st.ok())
             return st;
         return writer.close();
     },
     {"VIREO.ULT"}},
    {"a report's export file", {"esporta.vir"},
     [](auto& t) { t.tmp.write("esporta.vir", kRecord); },
     [](auto& t) {
         reports::ReportOutputFile out;
         if (auto st = out.open(t.tmp.file("esporta.vir"), true); !st.ok()) return st;
         out.writeBytes(kRecord + kRecord);
         return out.commit();
     },
     {"esporta.vir"}},
    {"deadlines converted, with their copy", {"scadenze.txt"},
     [](auto& t) { t.tmp.write("scadenze.txt", "0012,004000,05000,TAGLIANDO\r\n"); },
     [](auto& t) { return ok(maintenance::readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, {}).ok()); },
     {"scadenze.txt", "BKManut/"}},
    {"vehicle registry and its backup", {"auto.txt"},
     [](auto& t) { t.tmp.write("auto.txt", "0001,A\r\n"); },
     [](auto& t) { return archive::RegistryFile(t.tmp.folder(), archive::RegistryKind::Vehicles).replace({"0001,B"}, t.clock); },
     {"auto.txt", "BKAuto/"}},
    {"old vehicle registry converted to a new one", {"automezzi.txt"},
     [](auto& t) { t.tmp.write("automezzi.txt", "0001,FIAT\r\n"); },
     [](auto& t) { return shell::migrateVehicleRegistry(t.tmp.folder()); },
     {"auto.txt"}, false},
    {"old tank register converted to a new one", {"storicocisterne.txt"},
     [](auto& t) { t.tmp.write("storicocisterne.txt", "00,20240306,10,00,A,000010,00000,x\r\n"); },
     [](auto& t) { return shell::migrateTankRegister(t.tmp.folder(), t.clock, t.log); },
     {"storicomovimenti.txt"}, false},  // the old file itself moves to BKStoMov, as it was
};

struct Umask {
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// A group other than the process's own that this account may give a file: any group for root (as CI runs), else
// one of its supplementary groups; none when it has none.
std::optional<gid_t> anotherGroup() {
    if (::geteuid() == 0) return gid_t(40000);
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return std::nullopt;
}

}  // namespace

TEST(RewriteModes, EveryRewriteKeepsTheModeAndGroupOfTheFileItReplaces) {
    const Umask umask(022);  // a file that lost its mode would come out 0644
    const auto group = anotherGroup();
    if (!group) std::cout << "groups not tried: this account belongs to no second group\n";
    for (const Rewrite& r : kRewrites) {
        // The set-ID bits are never passed on: a copy of another account's file, owned by the writer, would run as
        // the writer.
        for (const auto& [mode, kept] : {std::pair<mode_t, mode_t>{0600, 0600}, {0640, 0640}, {0660, 0660}, {06750, 0750}}) {
            SCOPED_TRACE(testing::Message() << r.name << ", mode " << std::oct << mode);
            support::TestServices t;
            r.make(t);
            for (const QString& f : r.files) {
                const QByteArray path = QFile::encodeName(t.tmp.file(f));
                if (group) {
                    ASSERT_EQ(::chown(path.constData(), uid_t(-1), *group), 0) << qPrintable(f);
                }
                ASSERT_EQ(::chmod(path.constData(), mode), 0) << qPrintable(f);  // after the group, which clears set-ID
            }
            const platform::Status done = r.run(t);
            ASSERT_TRUE(done.ok()) << qPrintable(done.error().detail);

            QStringList checked;
            for (const QString& k : r.kept) {
                if (!k.endsWith('/')) {
                    checked.append(k);
                    continue;
                }
                const QStringList copies = QDir(t.tmp.file(k)).entryList(QDir::Files);
                EXPECT_FALSE(copies.isEmpty()) << "no copy in " << qPrintable(k);
                for (const QString& c : copies) checked.append(k + c);
            }
            for (const QString& f : checked) {
                struct stat st {};
                ASSERT_EQ(::lstat(QFile::encodeName(t.tmp.file(f)).constData(), &st), 0) << qPrintable(f);
                EXPECT_EQ(st.st_mode & 07777, kept) << qPrintable(f);
                if (group) {
                    EXPECT_EQ(st.st_gid, *group) << qPrintable(f);
                }
            }
        }
    }
}

// A rename needs only the folder's write: a rewrite that renamed its new version over a file the account may not
// write would change it all the same. Every rewrite refuses such a file, names it with the system's reason, and
// leaves it and everything else of the folder as it was.
TEST(RewriteModes, NoRewriteReplacesAFileTheAccountMayNotWrite) {
    using support::group::becomeAccount, support::group::deny, support::group::Denial, support::group::inChild,
        support::group::kDenials, support::group::shareWithTheGroup;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as an account of a group beside another account";
    for (const Rewrite& r : kRewrites) {
        if (!r.replaces) continue;
        for (const Denial& d : kDenials) {
            SCOPED_TRACE(testing::Message() << r.name << ", " << d.name);
            EXPECT_TRUE(inChild([&] {
                support::TestServices t;
                r.make(t);
                shareWithTheGroup(t.tmp.path());
                for (const QString& f : r.files) deny(d, t.tmp.file(f));
                const auto before = t.tmp.snapshot();
                becomeAccount();
                const platform::Status done = r.run(t);
                // The deadlines' conversion is a clean-up while they are read, not a change the user asked for: the
                // read goes on, and the refusal goes to the event log.
                const QString why = done.ok() ? QString::fromLatin1(t.tmp.read("VIREO.LOG")) : done.error().detail;
                EXPECT_TRUE(std::any_of(r.files.begin(), r.files.end(), [&](const QString& f) { return why.contains(t.tmp.file(f)); }) &&
                            why.contains(QString::fromLocal8Bit(std::strerror(EACCES))))
                    << qPrintable(why);
                // vireo.tmp: the export's own output, made before the archive is replaced.
                EXPECT_EQ(t.tmp.changedSince(before, {"VIREO.LOG", "vireo.tmp"}), QStringList{});
            }));
        }
    }
}

// The program closed over a settings file the account may not write: the close tells it with the file and the
// system's reason, the file keeps its bytes, and the run ends as usual.
TEST(RewriteModes, ClosingOverASettingsFileTheAccountMayNotWriteTellsAndKeepsItsBytes) {
    using support::group::asRoot, support::group::becomeAccount, support::group::deny, support::group::Denial,
        support::group::inChild, support::group::kDenials, support::group::shareWithTheGroup;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as an account of a group beside another account";
    for (const Denial& d : kDenials) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(inChild([&] {
            support::RunningProgram p;
            shareWithTheGroup(p.t.tmp.path());
            becomeAccount();
            p.start();
            p.main().show();
            const QString ini = p.t.tmp.file("winvirfree.ini");
            asRoot([&] { deny(d, ini); });
            const QByteArray before = p.t.tmp.read("winvirfree.ini");
            p.t.dialogs.clear();
            p.main().formDestroy();
            const QStringList told = p.t.dialogs.texts().filter(shell::ProgramSettings::kWriteErrorText);
            ASSERT_EQ(told.size(), 1) << qPrintable(p.t.dialogs.texts().join("\n"));
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("Try - Catch WriteIniFile\n") + ini + ": " +
                                           QString::fromLocal8Bit(std::strerror(EACCES))))
                << qPrintable(told[0]);
            EXPECT_EQ(p.t.tmp.read("winvirfree.ini"), before);
            EXPECT_EQ(p.t.tmp.leftCopies(), QStringList{});
        }));
    }
}

namespace {

// A file the program writes without reading it first, and what its user is told: the failure it returns, and every
// box it showed.
struct Writer {
    const char* name;
    const char* file;
    std::function<QStringList(support::TestServices&)> run;
};

QStringList toldBy(support::TestServices& t, const platform::Status& done) {
    QStringList told = t.dialogs.texts();
    if (!done.ok()) told.prepend(done.error().detail);
    return told;
}

const Writer kWriters[] = {
    {"the desk reader's kind, one new version", "virdesk.ser",
     [](auto& t) { return toldBy(t, cards::desk::writeReaderKind(t.tmp.folder(), QStringLiteral("MIFARE"))); }},
    {"the job list, rewritten whole", "commesse.txt",
     [](auto& t) { return toldBy(t, reports::panel::NumberedList::jobs().save(t.tmp.folder(), {"001,SCAVI"})); }},
    {"a report's export file", "esporta.vir",
     [](auto& t) {
         reports::ReportOutputFile out;
         auto st = out.open(t.tmp.file("esporta.vir"), true);
         if (st.ok()) {
             out.writeBytes(kRecord);
             st = out.commit();
         }
         return toldBy(t, st);
     }},
    {"two files as one change, the second planted", "pompe.txt",
     [](auto& t) {
         return toldBy(t, platform::rewriteTogether({{t.tmp.file("prodotti.txt"), "01,1\r\n"}, {t.tmp.file("pompe.txt"), "01,1\r\n"}}));
     }},
    {"the tank register's shown rows, asked twice", "storicoMovimentiOnline.txt",
     [](auto& t) {
         messages::MessageTable messages;
         tanks::TankRegister reg(t.services, messages);
         for (int shown = 0; shown < 2; ++shown) (void)reg.query(1, QDate(2024, 1, 1), QDate(2024, 12, 31));
         return toldBy(t, platform::success());
     }},
};

enum class Planted { Fifo, Link, OthersFile };

struct Entry {
    struct stat st {};
    QString target;  // of a link
};

Entry entryAt(const QString& path) {
    Entry e;
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &e.st), 0) << qPrintable(path);
    e.target = QFileInfo(path).symLinkTarget();
    return e;
}

}  // namespace

// What another member of the group may put at the name of a file the program rewrites (a FIFO, a link, a file of its
// own the account may not write) is told once with the file and the reason, and left as it stands: a rename would take
// it away unseen. A file that the change would have written with it stays as it was too.
TEST(RewriteModes, ALinkAFifoOrAnotherAccountsFileAtTheNameIsToldAndLeft) {
    using support::group::becomeAccount, support::group::inChild, support::group::kGroup, support::group::kOther,
        support::group::shareWithTheGroup;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as an account of a group beside another account";
    const struct {
        const char* name;
        Planted planted;
        QString reason;
    } kPlanted[] = {{"a FIFO", Planted::Fifo, QStringLiteral("non e' un file normale")},
                    {"a link", Planted::Link, QString::fromLatin1(platform::kSymbolicLinkRefused)},
                    {"another account's 0644 file", Planted::OthersFile, QString::fromLocal8Bit(std::strerror(EACCES))}};
    for (const Writer& w : kWriters) {
        for (const auto& p : kPlanted) {
            SCOPED_TRACE(testing::Message() << w.name << ", " << p.name);
            EXPECT_TRUE(inChild([&] {
                support::TestServices t;
                t.tmp.write("prodotti.txt", "01,2\r\n");
                t.tmp.write("precious.txt", "keep me");
                shareWithTheGroup(t.tmp.path());
                const QString path = t.tmp.file(QString::fromLatin1(w.file));
                const QByteArray name = QFile::encodeName(path);
                if (p.planted == Planted::Fifo) {
                    ASSERT_EQ(::mkfifo(name.constData(), 0660), 0);
                } else if (p.planted == Planted::Link) {
                    ASSERT_EQ(::symlink(QFile::encodeName(t.tmp.file("precious.txt")).constData(), name.constData()), 0);
                } else {
                    t.tmp.write(QString::fromLatin1(w.file), "theirs");
                    ASSERT_EQ(::chmod(name.constData(), 0644), 0);
                }
                ASSERT_EQ(::lchown(name.constData(), kOther, kGroup), 0);
                const Entry before = entryAt(path);
                becomeAccount();
                t.dialogs.clear();

                const QStringList told = w.run(t);
                const QStringList naming = told.filter(path);
                ASSERT_EQ(naming.size(), 1) << qPrintable(told.join("\n"));
                EXPECT_TRUE(naming[0].contains(p.reason)) << qPrintable(naming[0]);
                const Entry after = entryAt(path);
                EXPECT_EQ(after.st.st_ino, before.st.st_ino);
                EXPECT_EQ(after.st.st_mode, before.st.st_mode);
                EXPECT_EQ(after.st.st_uid, before.st.st_uid);
                EXPECT_EQ(after.target, before.target);
                if (p.planted == Planted::OthersFile) {
                    EXPECT_EQ(t.tmp.read(QString::fromLatin1(w.file)), "theirs");
                }
                EXPECT_EQ(t.tmp.read("precious.txt"), "keep me");
                EXPECT_EQ(t.tmp.read("prodotti.txt"), "01,2\r\n");
                // Named, not read: a FIFO is among them.
                EXPECT_EQ(QDir(t.tmp.path()).entryList({QStringLiteral("*.~wvf-*"), QStringLiteral("wvfchange-*")},
                                                       QDir::AllEntries | QDir::Hidden | QDir::System),
                          QStringList{});
            }));
        }
    }
}
