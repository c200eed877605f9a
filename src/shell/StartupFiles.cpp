#include "shell/StartupFiles.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/CopyFolder.h"
#include "platform/PrivateFolder.h"
#include "platform/TextFile.h"
#include "shell/LeftChanges.h"
#include "shell/Notices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/stat.h>

namespace shell {
namespace {

using platform::Fault;
using platform::failure;
using platform::success;

// Whether anything stands at the name (a link included, which the read then refuses and tells): only a missing file
// is passed over in silence.
bool standsThere(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The lines of a file; a last line without its end counts, blank lines are left out.
platform::Result<QStringList> nonBlankLines(const QString& path, qint64 most) {
    auto lines = platform::text::readLines(path, most);
    if (!lines.ok()) return lines.error();
    QStringList out;
    for (const QString& l : lines.value())
        if (!l.trimmed().isEmpty()) out.append(l);
    return out;
}

// A registry line: code, name (40), group (50), tag number, km type, replaced-tag mark.
QString registryLine(const QString& code, const QString& name, const QString& group, QChar kmType) {
    return code + QLatin1Char(',') + name.leftJustified(40, QLatin1Char(' '), true) + QLatin1Char(',') +
           group.leftJustified(50, QLatin1Char(' '), true) + QLatin1Char(',') + code + QLatin1Char(',') + kmType +
           QStringLiteral(", ");
}

platform::Status migrateRegistry(const platform::WorkFolder& folder, const char* oldName, const char* newName,
                                 QString (*convert)(const QString&)) {
    const QString oldPath = folder.find(QLatin1String(oldName));
    if (!standsThere(oldPath) || folder.exists(QLatin1String(newName))) return success();
    auto lines = nonBlankLines(oldPath, kRegistryLargestFile);
    if (!lines.ok()) return lines.error();
    QStringList out;
    for (const QString& l : lines.value()) out.append(convert(l));
    // The converted registry stands for the old one: it is shared (or kept private) as that one was.
    return platform::text::rewriteLines(folder.find(QLatin1String(newName)), out, platform::FileMode::at(oldPath));
}

QString vehicleFromOld(const QString& l) {
    // Code in columns 1-4, a comma, "*" in column 6 for engine hours, the name, the group from column 46.
    const bool hours = l.size() > 5 && l[5] == QLatin1Char('*');
    const QString name = hours ? l.mid(6, 39) : l.mid(5, 40);
    return registryLine(l.left(4), name, l.mid(45, 50), hours ? QLatin1Char('*') : QLatin1Char(' '));
}

QString driverFromOld(const QString& l) {
    // Code in columns 1-4, a comma, the name to the end of the line. A name longer than the registry's 40
    // characters is cut there, so the line keeps its layout; the old file keeps the whole name.
    return registryLine(l.left(4), l.mid(5), QString(), QLatin1Char(' '));
}

}  // namespace

bool checkTemporaryFolder(ProgramSettings& settings, platform::Dialogs& dialogs, const EventLog& log) {
    if (settings.usesDefaultLocalTmpFiles()) {
        // The account's own folder: one that another account made first, or can write, is never used. The run goes
        // on in a fresh folder of its own, without a box: an unattended run must not wait on one.
        if (const auto own = platform::preparePrivateFolder(settings.localTmpFiles); own.fault() == Fault::Refused) {
            auto fresh = platform::FreshPrivateFolder::make(settings.localTmpFiles);
            log.logEvent(EventLog::Errors, QStringLiteral("Cartella temporanea rifiutata: ") + own.error().detail +
                                               (fresh.ok() ? QStringLiteral("; usata ") + fresh.value().path()
                                                           : QStringLiteral("; ") + fresh.error().detail));
            if (!fresh.ok()) {
                dialogs.showMessage(own.error().detail + QStringLiteral("\n") + QString::fromLatin1(kTemporaryFolderErrorText));
                settings.useLocalTmpFilesForRun(QStringLiteral("./"));
                return false;
            }
            for (const QString& left : fresh.value().removedLeftOvers())
                log.logEvent(EventLog::General, QStringLiteral("Cartella temporanea di un'esecuzione interrotta rimossa: ") + left);
            // Held for the run, and removed with what it holds when the run ends.
            settings.useLocalTmpFilesForRun(std::move(fresh.value()));
        }
    }
    const QString& prefix = settings.localTmpFiles;
    if (!prefix.isEmpty()) QDir().mkpath(prefix);  // an existing folder, or one we cannot make, shows below
    // What a killed run was still writing there (this very test file, a report) goes before anything new is written,
    // logged: the new versions of the program's own form, in the folder itself. It may be a folder the user chose,
    // so nothing else there is touched, nor any folder in it.
    logRemovedVersions(log, prefix, platform::removeAbandonedVersions(prefix.isEmpty() ? QStringLiteral(".") : prefix, false));
    // A new file renamed over the old one: a link or anything but a regular file planted at the name fails the test
    // and is left as it stands, never written through; the log names it and the reason.
    platform::AtomicFile test(prefix + QStringLiteral("test.tmp"));
    test.write("test");
    const auto tested = test.commit();
    if (tested.ok()) return true;
    log.logEvent(EventLog::Errors, tested.error().detail);
    dialogs.showMessage(QString::fromLatin1(kTemporaryFolderErrorText));
    settings.localTmpFiles = QStringLiteral("./");
    return false;
}

void removeOldTimeoutFile(const Services& services) {
    QFile f(services.folder.find(QStringLiteral("timeout.txt")));
    if (!platform::isReadableFile(f.fileName())) return;
    if (f.remove()) {
        services.dialogs.showMessage(QString::fromLatin1(kTimeoutRemovedText));
        return;
    }
    const QString why = QStringLiteral("timeout.txt non cancellato: ") + f.errorString();
    services.log.logEvent(EventLog::Errors, why);
    tell(services, why);
}

platform::Status migrateTankRegister(const platform::WorkFolder& folder, const platform::Clock& clock,
                                     const EventLog& log) {
    const QString oldPath = folder.find(QStringLiteral("storicocisterne.txt"));
    if (!standsThere(oldPath)) return success();
    QFile oldFile(oldPath);
    if (auto opened = platform::openForReading(oldFile); !opened.ok()) return opened.error();
    const auto oldBytes = platform::readToEnd(oldFile, kTankRegisterLargestFile);
    if (!oldBytes.ok()) return oldBytes.error();
    oldFile.close();

    // A line of the old layout has its commas in columns 3, 12, 15, 18, 20, 27 and 33; its six whole-litre digits
    // get ".00" and every later field moves three columns to the right. The register may hold a million lines: each
    // is looked at in its bytes (a character a byte, a comma only ever the byte of one) and only a line carried over
    // is decoded, so a start pays no text of its own for a line it drops.
    static constexpr int kCommas[] = {2, 11, 14, 17, 19, 26, 32};
    QByteArray added;
    int carried = 0;
    int dropped = 0;
    platform::text::forEachLine(oldBytes.value(), [&](QByteArrayView l) {
        if (platform::text::isBlank(l)) return;
        const bool ok = std::all_of(std::begin(kCommas), std::end(kCommas), [&](int i) { return i < l.size() && l[i] == ','; });
        if (!ok) {
            ++dropped;
            return;
        }
        const QString line = platform::cp1252::decode(l);
        added += platform::text::toDisk(line.left(26) + QStringLiteral(".00") + line.mid(26) + QLatin1Char('\n'));
        ++carried;
    });

    const QString registerPath = folder.find(QStringLiteral("storicomovimenti.txt"));
    QByteArray bytes;
    QFile existing(registerPath);
    if (existing.exists()) {
        if (auto opened = platform::openForReading(existing); !opened.ok()) return opened.error();
        // A register read in part is not written back with the lines carried over: the lines past the error
        // would be lost.
        auto read = platform::readToEnd(existing, kTankRegisterLargestFile);
        if (!read.ok()) return read.error();
        bytes = read.value();
        existing.close();
        if (!bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r')) bytes += "\r\n";
    }
    bytes += added;

    // Keep the old register: moved into the backup folder before the new lines are written, and moved back
    // when they cannot be, so the conversion neither repeats nor loses a line.
    // Into the backup folder itself, never into one that a link planted in its place leads to.
    const QString stamp = clock.now().toString(QStringLiteral("dd-MM-yyyy_hh_mm_ss"));
    const QString bkFolder = folder.find(QStringLiteral("BKStoMov"));
    const QByteArray backupName = QByteArrayLiteral("storicocisterne") + stamp.toLatin1() + QByteArrayLiteral(".txt");
    const QString backup = bkFolder + QLatin1Char('/') + QString::fromLatin1(backupName);
    auto bk = platform::CopyFolder::open(bkFolder);
    if (!bk.ok()) return bk.error();
    const QByteArray old = QFile::encodeName(oldPath);
    const platform::FileMode oldMode = platform::FileMode::at(oldPath);  // a new register is shared as the old one was
    if (::renameat(AT_FDCWD, old.constData(), bk.value().fd(), backupName.constData()) != 0) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        return failure(Fault::WriteFailed, QStringLiteral("impossibile spostare %1 in %2: %3").arg(oldPath, backup, why));
    }
    platform::AtomicFile out(registerPath, oldMode);
    out.write(bytes);
    if (auto st = out.commit(); !st.ok()) {
        ::renameat(bk.value().fd(), backupName.constData(), AT_FDCWD, old.constData());
        return st;
    }
    log.logEvent(EventLog::TankStock, QStringLiteral("Conversione storicocisterne.txt: %1 righe riportate in "
                                                     "storicomovimenti.txt, %2 righe non riportate; originale in "
                                                     "BKStoMov/storicocisterne%3.txt")
                                          .arg(carried)
                                          .arg(dropped)
                                          .arg(stamp));
    return success();
}

platform::Status migrateVehicleRegistry(const platform::WorkFolder& folder) {
    return migrateRegistry(folder, "automezzi.txt", "auto.txt", &vehicleFromOld);
}

platform::Status migrateDriverRegistry(const platform::WorkFolder& folder) {
    return migrateRegistry(folder, "autisti.txt", "auti.txt", &driverFromOld);
}

platform::Status NameLists::load(const platform::WorkFolder& folder) {
    // Returns false (and nothing changed) when the file is missing.
    const auto loadInto = [&](const char* name, QStringList& list) -> platform::Result<bool> {
        auto lines = platform::text::readLines(folder.find(QLatin1String(name)), kRegistryLargestFile);
        if (!lines.ok()) return lines.fault() == Fault::FileMissing ? platform::Result<bool>(false) : lines.error();
        list = lines.value();
        return true;
    };
    auto r = loadInto("auto.txt", vehicles);
    if (!r.ok()) return r.error();
    r = loadInto("listapompe.txt", pumps);
    if (!r.ok()) return r.error();
    if (r.value()) {
        pumpListShown = true;
        pumpItems = pumps;
        sortByText(pumpItems);
    }
    r = loadInto("commesse.txt", jobs);
    if (!r.ok()) return r.error();
    if (r.value()) {
        jobItems = jobs;
        sortByText(jobItems);
    }
    r = loadInto("auti.txt", drivers);
    if (!r.ok()) return r.error();
    r = loadInto("us.lmt", restrictedUsers);
    if (!r.ok()) return r.error();
    return success();
}

void NameLists::sortRegistries() {
    sortByText(vehicles);
    sortByText(drivers);
}

bool registryLess(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

void sortByText(QStringList& list) {
    // The order of registryLess, stable, found faster: each line gets a key of its first four characters folded to
    // lower case, and two lines whose keys differ, both of ASCII there, are in the order of their keys (a line that
    // ends sooner has nothing there, below every character, as it is below every longer line it begins). Any other
    // pair is compared as registryLess compares, and lines equal so keep their order.
    if (list.size() < 2 || list.size() > std::numeric_limits<quint32>::max()) {
        std::stable_sort(list.begin(), list.end(), registryLess);
        return;
    }
    struct Item {
        quint64 head;
        quint32 at;
        bool ascii;
    };
    const QStringList& lines = list;
    std::vector<Item> items;
    items.reserve(size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        Item item{0, quint32(i), true};
        for (qsizetype c = 0; c < 4; ++c) {
            char16_t u = c < line.size() ? line[c].unicode() : 0;
            if (u >= 0x80) item.ascii = false;
            if (u >= u'A' && u <= u'Z') u = char16_t(u + (u'a' - u'A'));
            item.head = item.head << 16 | u;
        }
        items.push_back(item);
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.ascii && b.ascii && a.head != b.head) return a.head < b.head;
        const int order = QString::compare(lines[a.at], lines[b.at], Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.at < b.at;
    });
    // A new list in that order, written front to back; a list shared with another is not copied first.
    QStringList sorted;
    sorted.reserve(lines.size());
    for (const Item& item : items) sorted.append(lines[item.at]);
    list = std::move(sorted);
}

}  // namespace shell
