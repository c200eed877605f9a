/*
 * Keeps one probe level per pump in memory and carries it to and from a text file. load starts
 * from empty tables, and save writes 99 lines, putting back an unreadable line as it was until its
 * pump gets a nonzero level.
 */
#include "tanks/PumpProbeLevel.h"

#include "platform/TextFile.h"
#include "shell/StartupFiles.h"
#include "tanks/FixedField.h"

#include <QtCore/QStringList>

namespace tanks {

platform::Status PumpProbeLevel::load() {
    m_level.fill(0);
    m_unread.fill(std::nullopt);
    m_readable = platform::success();
    const auto lines = platform::text::readLines(path(), shell::kPumpTableLargestFile);
    // The error is stored as well as returned, because save checks it before replacing the file.
    if (!lines.ok())
        return lines.error().fault == platform::Fault::FileMissing ? platform::success() : m_readable = lines.error();
    for (int pump = 1; pump <= 99 && pump <= lines.value().size(); ++pump) {
        const QString& line = lines.value()[pump - 1];
        if (line.size() > shell::kPumpTableLongestLine || !allDigits(line.left(5))) {
            m_unread[pump] = line;
            continue;
        }
        // A line of "00001" leaves the level at 0 and is not kept as unread, so the next save
        // writes "00000".
        if (const int level = fixedField(line, 0, 5); level > 1) m_level[pump] = level;
    }
    return platform::success();
}

platform::Status PumpProbeLevel::save() const {
    if (!m_readable.ok()) return platform::refusedRewrite(m_readable.error());
    QStringList lines;
    for (int p = 1; p <= 99; ++p)
        lines.append(m_unread[p] && m_level[p] == 0 ? *m_unread[p] : QString::asprintf("%05d", m_level[p]));
    return platform::text::rewriteLines(path(), lines);
}

bool PumpProbeLevel::setLevel(int pump, int level) {
    if (pump < 1 || pump > 99 || level < 0 || level > 99999) return false;
    m_level[pump] = level;
    return true;
}

}  // namespace tanks
