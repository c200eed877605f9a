#include "shell/EventLog.h"

#include "platform/TextFile.h"

#include <cstdio>

namespace shell {

EventLog::EventLog(const platform::WorkFolder& folder, const platform::Clock& clock, const platform::SystemInfo& system,
                   bool companion)
    : m_folder(folder), m_clock(clock), m_system(system), m_companion(companion) {}

QString EventLog::dateTime() const { return m_clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

QString EventLog::dated(const QString& text) const {
    return QStringLiteral("  ") + dateTime() + QStringLiteral("   ") + text + QLatin1Char('\n');
}

void EventLog::append(const QString& path, const QString& line) const {
    const auto st = platform::text::append(path, line);
    if (st.ok()) {
        m_failing.remove(path);
        return;
    }
    if (m_failing.contains(path)) return;
    // Noted before it is told, so a line logged while the telling runs is not told again.
    m_failing.insert(path);
    if (m_tellFailure) m_tellFailure(st.error().detail);
    else std::fprintf(stderr, "%s\n", st.error().detail.toLocal8Bit().constData());
}

void EventLog::logEvent(int category, const QString& text) const {
    try {
        if (text.startsWith(QLatin1Char('*'))) {
            append(m_folder.find(QLatin1String(kStockLogFile)), dated(text));
            return;
        }
        // The category keeps all its digits: a number of 100 or more is written whole.
        QString line = QLatin1Char('[') + QString::asprintf("%02d", category) + QStringLiteral("]  ") + dateTime();
        if (m_companion) line += QStringLiteral(" (VOL)");
        line += QLatin1Char(' ') + text + QStringLiteral(" {") + m_system.stationTag() + QStringLiteral("}\n");
        append(m_folder.find(QLatin1String(kLogFile)), line);
    } catch (...) {
        // A log line is never worth interrupting the caller.
    }
}

void EventLog::appendLogLine(const QString& fileName, const QString& text) const {
    try {
        platform::text::append(m_folder.find(fileName), dated(text));
    } catch (...) {
    }
}

}  // namespace shell
