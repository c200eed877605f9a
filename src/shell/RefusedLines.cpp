#include "shell/RefusedLines.h"

namespace shell {

RefusedLines::RefusedLines(const EventLog& log, int category, QString what)
    : m_log(log), m_category(category), m_what(std::move(what)) {}

RefusedLines::~RefusedLines() { end(); }

namespace {

// A refused line comes from a file anyone of the group may write: a carriage return, a form feed or any other
// control character logged as it is would break or forge the log's lines (or hide what follows it on a terminal),
// so each is written as its code ("\x0d", "\u2028").
QString escapedControls(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            out += c.unicode() < 0x100 ? QString::asprintf("\\x%02x", c.unicode()) : QString::asprintf("\\u%04x", c.unicode());
        else
            out += c;
    }
    return out;
}

}  // namespace

void RefusedLines::refuse(const QString& line) {
    if (++m_count > kShown) return;
    qsizetype shown = qMin<qsizetype>(line.size(), kShownCharacters);
    if (shown < line.size() && shown > 0 && line.at(shown - 1).isHighSurrogate()) --shown;  // whole characters only
    m_log.logEvent(m_category, m_what + QLatin1String(": ") + escapedControls(QStringView(line).left(shown)) +
                                   (shown < line.size() ? QLatin1String("...") : QLatin1String("")));
}

void RefusedLines::end() {
    if (m_ended) return;
    m_ended = true;
    if (m_count > kShown)
        m_log.logEvent(m_category, m_what + QStringLiteral(": altre %1 righe come queste, non riportate una per una").arg(m_count - kShown));
}

}  // namespace shell
