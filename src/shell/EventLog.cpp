#include "shell/EventLog.h"

#include "platform/TextFile.h"

namespace shell {

EventLog::EventLog(const platform::WorkFolder& folder, const platform::Clock& clock, const platform::SystemInfo& system,
                   bool companion)
    : m_folder(folder), m_clock(clock), m_system(system), m_companion(companion) {}

QString EventLog::dateTime() const { return m_clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

void EventLog::appendDated(const QString& path, const QString& text) const {
    platform::text::append(path, QStringLiteral("  ") + dateTime() + QStringLiteral("   ") + text + QLatin1Char('\n'));
}

void EventLog::logEvent(int category, const QString& text) const {
    try {
        if (text.startsWith(QLatin1Char('*'))) {
            appendDated(m_folder.find(QLatin1String(kStockLogFile)), text);
            return;
        }
        // The category keeps all its digits: a number of 100 or more is written whole.
        QString line = QLatin1Char('[') + QString::asprintf("%02d", category) + QStringLiteral("]  ") + dateTime();
        if (m_companion) line += QStringLiteral(" (VOL)");
        line += QLatin1Char(' ') + text + QStringLiteral(" {") + m_system.stationTag() + QStringLiteral("}\n");
        platform::text::append(m_folder.find(QLatin1String(kLogFile)), line);
    } catch (...) {
        // A log line is never worth interrupting the caller.
    }
}

void EventLog::appendLogLine(const QString& fileName, const QString& text) const {
    try {
        appendDated(m_folder.find(fileName), text);
    } catch (...) {
    }
}

}  // namespace shell
