#include "tanks/TankRegister.h"

#include "messages/MessageTable.h"
#include "platform/AtomicFile.h"
#include "platform/TextFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace tanks {

TankRegister::TankRegister(const shell::Services& services, const messages::MessageTable& messages)
    : m_services(services), m_messages(messages) {}

QString TankRegister::path() const { return m_services.folder.find(QLatin1String(kFileName)); }

bool TankRegister::load() {
    auto read = platform::text::readLines(path());
    if (!read.ok()) return false;
    QStringList lines = read.value();
    const qsizetype before = lines.size();
    lines.removeIf([](const QString& l) { return !movement::isKept(l); });
    movement::sort(lines);
    m_lines = lines;
    if (lines.size() != before) save();
    return true;
}

QList<TankRegister::Row> TankRegister::query(int tank, QDate from, QDate to) const {
    const int first = from.year() * 10000 + from.month() * 100 + from.day();
    const int last = to.year() * 10000 + to.month() * 100 + to.day();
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
    if (auto st = platform::text::rewriteLines(shownPath, shown); !st.ok())
        m_services.log.logEvent(shell::EventLog::Errors, QLatin1String(kShownFileName) + QStringLiteral(": ") + st.error().detail);
    return rows;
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
    addLines({line});
    return static_cast<int>(m_lines.indexOf(line));
}

platform::Status TankRegister::addLines(const QStringList& lines, bool undoOnFailure) {
    if (lines.isEmpty()) return platform::success();
    const QStringList before = m_lines;
    m_lines.append(lines);
    movement::sort(m_lines);
    auto st = save();
    if (!st.ok() && undoOnFailure) m_lines = before;
    return st;
}

bool TankRegister::remove(int index) {
    if (index < 0 || index >= m_lines.size()) return false;
    m_lines.removeAt(index);
    movement::sort(m_lines);
    save();
    return true;
}

void TankRegister::keepBackupOnce() {
    if (!m_backupPending) return;
    if (!m_backupBytes) {
        // The register as it stands before this run's first rewrite; an absent file was an empty register.
        QFile f(path());
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly)) return;  // tried again at the next save
            m_backupBytes = f.readAll();
        } else {
            m_backupBytes = QByteArray();
        }
    }
    const QString stamp = m_services.clock.now().toString(QStringLiteral("dd-MM-yyyy_hh_mm_ss"));
    const QString folder = m_services.folder.find(QLatin1String(kBackupFolder));
    if (!QDir().mkpath(folder)) return;
    platform::AtomicFile out(folder + QStringLiteral("/BKStoMov") + stamp + QStringLiteral(".txt"));
    out.write(*m_backupBytes);
    if (!out.commit().ok()) return;
    m_backupPending = false;
    m_backupBytes.reset();
}

platform::Status TankRegister::save() {
    keepBackupOnce();
    auto st = platform::text::rewriteLines(path(), m_lines);
    if (!st.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, QLatin1String(kFileName) + QStringLiteral(": ") + st.error().detail);
        m_services.dialogs.showMessage(m_messages.text(137));
    }
    return st;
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
