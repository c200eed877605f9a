/*
 * Loads one flag per pump by line position, and writes a default file when there is none.
 */
#include "shell/ExcludedPumps.h"

#include "platform/TextFile.h"
#include "shell/StartupFiles.h"

#include <QtCore/QStringList>

namespace shell {

platform::Status ExcludedPumps::load() {
    m_flags.fill(0);
    m_readable = platform::success();
    const QString path = m_folder.find(QLatin1String(kFileName));
    platform::TextReader in;
    if (auto st = in.open(path, kPumpTableLargestFile, kPumpTableLongestLine); !st.ok()) {
        // Returning here keeps a file that exists but cannot be opened from being overwritten with
        // defaults.
        if (st.fault() != platform::Fault::FileMissing) return m_readable = st;
        QStringList lines;
        for (int pump = 1; pump <= 99; ++pump) lines.append(QString::asprintf("%02d,0", pump));
        return platform::text::rewriteLines(path, lines);
    }
    QString line;
    for (int pump = 1; pump <= 99 && in.readLine(line); ++pump) {
        // A refused line still uses up its pump number, so the lines after it stay matched to
        // their pumps.
        if (!in.lineRefused() && line.size() >= 4 && line[3].isDigit() && line[3].unicode() < 128) m_flags[pump] = line[3].digitValue();
    }
    return m_readable = in.status();
}

}  // namespace shell
