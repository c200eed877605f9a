/*
 * Keeps the file's lines as plain text and splits one only when it is looked up. reload() sets the
 * flag that saveIfLoaded() needs before it writes. add() changes memory alone, so a new position
 * waits for that save.
 */
#include "tanks/CellPositionCache.h"

#include "platform/TextFile.h"

#include <QtCore/QFileInfo>

namespace tanks {

void CellPositionCache::reload() {
    const QString path = m_folder.find(QLatin1String(kFileName));
    if (!QFileInfo::exists(path)) {
        // With no file there is nothing to overwrite, so saving is allowed.
        m_loaded = true;
        return;
    }
    auto lines = platform::text::readLines(path, kLargestFile);
    if (!lines.ok()) return;
    m_entries = lines.value();
    m_loaded = true;
}

std::optional<QString> CellPositionCache::find(const QString& cellId) const {
    for (const QString& e : m_entries) {
        if (!e.startsWith(cellId)) continue;
        const qsizetype eq = e.indexOf(QLatin1Char('='));
        // For "222-1-5=45.1,9.2" eq is 7 and the result "45.1,9.2"; an entry without "=" gives an
        // empty text, not nullopt.
        return (eq < 0 ? QString() : e.mid(eq + 1, kPositionLimit)).trimmed();
    }
    return std::nullopt;
}

void CellPositionCache::add(const QString& cellId, const QString& latitude, const QString& longitude) {
    m_entries.append(cellId + QLatin1Char('=') + latitude + QLatin1Char(',') + longitude);
}

platform::Status CellPositionCache::saveIfLoaded() const {
    if (!m_loaded) return platform::success();
    return platform::text::rewriteLines(m_folder.find(QStringLiteral("cellId2gps.txt")), m_entries);
}

}  // namespace tanks
