#include "shell/RefusedLines.h"

namespace shell {

RefusedLines::RefusedLines(const EventLog& log, int category, QString what)
    : m_log(log), m_category(category), m_what(std::move(what)) {}

RefusedLines::~RefusedLines() { end(); }

void RefusedLines::refuse(const QString& line) {
    if (++m_count > kShown) return;
    qsizetype shown = qMin<qsizetype>(line.size(), kShownCharacters);
    if (shown < line.size() && shown > 0 && line.at(shown - 1).isHighSurrogate()) --shown;  // whole characters only
    m_log.logEvent(m_category, m_what + QLatin1String(": ") + line.left(shown) + (shown < line.size() ? QLatin1String("...") : QLatin1String("")));
}

void RefusedLines::end() {
    if (m_ended) return;
    m_ended = true;
    if (m_count > kShown)
        m_log.logEvent(m_category, m_what + QStringLiteral(": altre %1 righe come queste, non riportate una per una").arg(m_count - kShown));
}

}  // namespace shell
