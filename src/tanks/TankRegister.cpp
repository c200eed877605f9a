#include "tanks/TankRegister.h"

#include "messages/MessageTable.h"
#include "platform/WriterLock.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/CopyFolder.h"
#include "platform/AppendedFileReplacement.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tanks {

TankRegister::TankRegister(const shell::Services& services, const messages::MessageTable& messages)
    : m_services(services), m_messages(messages) {}

QString TankRegister::path() const { return m_services.folder.find(QLatin1String(kFileName)); }

namespace {

// The lines of register bytes, without their ends; a last line without an end counts.
QStringList linesOf(const QByteArray& bytes) {
    QStringList lines;
    platform::text::forEachLine(bytes, [&](QByteArrayView l) { lines.append(platform::cp1252::decode(l)); });
    return lines;
}

// A day as the register's date field holds it, YYYYMMDD.
int dayNumber(QDate d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

}  // namespace

bool TankRegister::ensureLoaded() {
    if (!m_loaded) load();
    return m_loaded;
}

void TankRegister::tellLoadFailure() {
    if (m_loadFailure.ok() || m_loadFailureTold) return;
    m_loadFailureTold = true;
    shell::tell(m_services, platform::unreadMessage(m_loadFailure.error()));
}

bool TankRegister::load() {
    const platform::AppendedFileMark mark = platform::AppendedFileMark::take(path());
    QFile f(path());
    m_loadFailure = platform::success();
    if (!f.exists()) {
        m_mark = mark;
        m_loaded = true;
        m_loadFailureTold = false;
        return false;
    }
    if (auto opened = platform::openForReading(f); !opened.ok()) {
        m_loadFailure = platform::failure(platform::Fault::ReadFailed, opened.error().detail);
        m_services.log.logEvent(shell::EventLog::Errors, m_loadFailure.error().detail);
        return false;
    }
    // Part of the register is not the register: not loaded, so nothing rewrites it from what was read.
    const auto read = platform::readToEnd(f, kLargestFile);
    if (!read.ok()) {
        m_loadFailure = read.error();
        m_services.log.logEvent(shell::EventLog::Errors, read.error().detail);
        return false;
    }
    const QByteArray& bytes = read.value();
    m_mark = mark;
    m_mark.size = bytes.size();
    m_loaded = true;
    m_loadFailureTold = false;
    QStringList lines = linesOf(bytes);
    const qsizetype before = lines.size();
    lines.removeIf([](const QString& l) { return !movement::isKept(l); });
    movement::sort(lines);
    m_lines = lines;
    if (lines.size() != before) save();
    return true;
}

bool TankRegister::reloadAsStored() {
    const platform::AppendedFileMark mark = platform::AppendedFileMark::take(path());
    QFile f(path());
    if (!platform::openForReading(f).ok()) return false;
    const auto read = platform::readToEnd(f, kLargestFile);
    if (!read.ok()) return false;
    const QByteArray& bytes = read.value();
    m_mark = mark;
    m_mark.size = bytes.size();
    m_loaded = true;
    m_lines = linesOf(bytes);
    return true;
}

void TankRegister::addNotes(const QStringList& lines) {
    if (lines.isEmpty()) return;
    m_lines.append(lines);
    movement::sort(m_lines);
}

QList<TankRegister::Row> TankRegister::query(int tank, QDate from, QDate to) const {
    const int first = dayNumber(from);
    const int last = dayNumber(to);
    QList<Row> rows;
    QStringList shown;
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString& l = m_lines[i];
        if (movement::tank(l) != tank) continue;
        const int d = movement::date(l);
        if (d < first || d > last) continue;
        rows.append({i, l});
        shown.append(l);
    }
    const QString shownPath = m_services.folder.find(QLatin1String(kShownFileName));
    // The cloud stock page is made from this file: a stale one is told, once while it stays so.
    const auto st = platform::text::rewriteLines(shownPath, shown);
    if (!st.ok() && m_shownFailureTold) m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    else shell::tellFileFailure(m_services, st);
    m_shownFailureTold = !st.ok();
    return rows;
}

int TankRegister::lastLevelCheckBefore(int tank, QDate day) const {
    const int first = dayNumber(day);
    for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
        const QString& l = m_lines[i];
        if (movement::tank(l) == tank && movement::date(l) < first && movement::kind(l) == QLatin1Char('S'))
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<QString> TankRegister::oneShotRefusal(const QString& line) const {
    const QString note = movement::note(line).toUpper().trimmed();
    for (const QString& l : m_lines) {
        if (movement::kind(l) != QLatin1Char('A')) continue;
        if (l.left(11) == line.left(11)) return QString::fromUtf8(kSameDayText) + QLatin1Char('\n') + l;
        if (movement::note(l).toUpper().trimmed() == note)
            return QString::fromUtf8(kSameDocumentText) + QLatin1Char('\n') + l;
    }
    return std::nullopt;
}

platform::Result<int> TankRegister::add(const TankMovementInput& in, bool isDelivery, bool oneShot) {
    if (!ensureLoaded()) {
        m_services.dialogs.showMessage(m_messages.text(137));
        return platform::failure(platform::Fault::ReadFailed, path());
    }
    auto built = movement::build(in, isDelivery);
    if (!built.ok()) {
        m_services.dialogs.showMessage(m_messages.text(built.error().messageNo));
        return built.error();
    }
    const QString line = built.value();
    if (oneShot) {
        if (auto why = oneShotRefusal(line)) {
            m_services.dialogs.showMessage(*why);
            return platform::failure(platform::Fault::Refused, *why);
        }
    }
    // A line the file did not take is not in the register either: the caller changes nothing else.
    if (auto st = addLines({line}, true); !st.ok()) return st.error();
    return static_cast<int>(m_lines.indexOf(line));
}

platform::Status TankRegister::addLines(const QStringList& lines, bool undoOnFailure) {
    if (lines.isEmpty()) return platform::success();
    if (!ensureLoaded()) {
        m_services.dialogs.showMessage(m_messages.text(137));
        return platform::failure(platform::Fault::ReadFailed, path());
    }
    const QStringList before = m_lines;
    m_lines.append(lines);
    movement::sort(m_lines);
    auto st = save();
    if (!st.ok() && undoOnFailure) m_lines = before;
    return st;
}

bool TankRegister::replace(int index, const QString& line) {
    if (index < 0 || index >= m_lines.size()) return false;
    m_lines[index] = line;
    movement::sort(m_lines);
    save();
    return true;
}

bool TankRegister::remove(int index) {
    if (index < 0 || index >= m_lines.size()) return false;
    m_lines.removeAt(index);
    movement::sort(m_lines);
    save();
    return true;
}

platform::Status TankRegister::save() {
    auto st = write();
    if (!st.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, QLatin1String(kFileName) + QStringLiteral(": ") + st.error().detail);
        // Which file and the system's reason (the backup copy's path when that copy failed).
        const QString name = QLatin1String(kFileName);
        const QString detail = st.error().detail;
        m_services.dialogs.showMessage(m_messages.text(137) + QLatin1Char(' ') +
                                       (detail.contains(name) && !detail.contains(QLatin1String(kBackupFolder))
                                            ? detail
                                            : name + QStringLiteral(": ") + detail));
    }
    return st;
}

platform::Status TankRegister::write() {
    // A change of the register like any other: under the folder's writer lock, so the lines another run added
    // since this one read it (kept by the mark below) cannot come in between the look and the rename.
    platform::WriterLock lock;
    if (auto st = lock.take(m_services.folder.root()); !st.ok()) return st;
    const QString target = path();
    // A folder or a link where the register should be is refused, never replaced or written through.
    if (struct stat there {}; ::lstat(QFile::encodeName(target).constData(), &there) == 0 && !S_ISREG(there.st_mode))
        return platform::failure(platform::Fault::WriteFailed,
                                 S_ISDIR(there.st_mode) ? QString::fromLocal8Bit(std::strerror(EISDIR))
                                                        : QStringLiteral("al suo posto c'e' un collegamento simbolico o un altro file, non scritto"));
    // A backup only when one is due: the rename alone keeps the old register whole until the new one is in place.
    QString backup;
    // The kept copy goes into the backup folder itself, never into one that a link planted in its place leads to.
    platform::CopyFolder backupFolder;
    if (m_backupPending) {
        auto folder = platform::CopyFolder::open(m_services.folder.find(QLatin1String(kBackupFolder)));
        if (folder.ok()) {
            backupFolder = std::move(folder.value());
            backup = backupFolder.path() + QStringLiteral("/BKStoMov") +
                     m_services.clock.now().toString(QStringLiteral("dd-MM-yyyy_hh_mm_ss")) + QStringLiteral(".txt");
        } else {
            backup = target + QStringLiteral(".bak");  // beside the register when the folder cannot take it
        }
    }
    platform::AppendedFileMark mark = m_mark;
    if (!mark.found) {
        // Read as missing: whatever stands there now was all added since.
        mark = platform::AppendedFileMark::take(target);
        mark.size = 0;
    }
    if (!mark.found) {
        // No register yet: the first one is written as it is; an empty backup records that there was none.
        if (m_backupPending && (backupFolder.fd() >= 0 ? backupFolder.write(backup.section(u'/', -1), {}).ok()
                                                       : platform::text::rewrite(backup, QString()).ok()))
            m_backupPending = false;
        auto st = platform::text::rewriteLines(target, m_lines);
        if (st.ok()) {
            m_mark = platform::AppendedFileMark::take(target);
        }
        return st;
    }

    // The new register is a new version as every other (held while it is made, removed by a start after a kill).
    QByteArray bytes;
    for (const QString& l : m_lines) bytes += platform::text::toDisk(l) + "\r\n";
    QString fresh;
    const int fd = platform::makeNewVersion(target, fresh);
    if (fd < 0) return platform::failure(platform::Fault::WriteFailed, target + QStringLiteral(": ") + platform::notReplacedReason(errno));
    // Written through the descriptor itself: a write the disk or a size limit stops part way gives the system's
    // reason, which QFile leaves empty then.
    platform::Status made = platform::success();
    for (qsizetype at = 0; made.ok() && at < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) made = platform::failure(platform::Fault::WriteFailed, fresh + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
        else at += n;
    }
    if (made.ok() && ::fsync(fd) != 0)
        made = platform::failure(platform::Fault::WriteFailed, fresh + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (!made.ok()) {
        ::unlink(QFile::encodeName(fresh).constData());
        ::close(fd);
        return made;
    }
    const qint64 written = bytes.size();
    // Held until it is in place: a start meanwhile leaves a locked new version alone.
    auto replaced = platform::replaceAppendedFile(mark, fresh, backup, {}, backupFolder.fd() >= 0 ? backupFolder.fd() : AT_FDCWD);
    ::close(fd);
    if (!replaced.ok()) {
        ::unlink(QFile::encodeName(fresh).constData());
        return replaced.error();
    }
    if (!backup.isEmpty()) m_backupPending = false;
    m_mark = platform::AppendedFileMark::take(target);
    m_mark.size = written + replaced.value();
    if (replaced.value() > 0) {
        // Lines appended since the read are in the file now; the list takes them too, in its order.
        QFile f(target);
        if (platform::openForReading(f).ok()) {
            f.seek(written);
            for (const QString& l : linesOf(f.read(replaced.value())))
                if (movement::isKept(l)) m_lines.append(l);
            movement::sort(m_lines);
        }
    }
    return platform::success();
}

void TankRegister::snapshot() {
    m_undo = m_lines;
    movement::sort(m_undo);
}

void TankRegister::restore() {
    m_lines = m_undo;
    movement::sort(m_lines);
}

int TankRegister::find(const QString& key) const {
    for (int i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].left(movement::kKeyLength) == key) return i;
    return -1;
}

}  // namespace tanks
