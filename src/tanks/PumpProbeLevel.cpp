#include "tanks/PumpProbeLevel.h"

#include "platform/TextFile.h"
#include "shell/StartupFiles.h"
#include "tanks/FixedField.h"

#include <QtCore/QStringList>

namespace tanks {

platform::Status PumpProbeLevel::load() {
    m_level.fill(0);
    m_readable = platform::success();
    platform::TextReader in;
    if (auto st = in.open(path(), shell::kPumpTableLargestFile, shell::kPumpTableLongestLine); !st.ok())
        return st.fault() == platform::Fault::FileMissing ? platform::success() : m_readable = st;
    QString line;
    for (int pump = 1; pump <= 99 && in.readLine(line); ++pump) {
        const int level = in.lineRefused() ? 0 : fixedField(line, 0, 5);
        if (level > 1) m_level[pump] = level;
    }
    return m_readable = in.status();
}

platform::Status PumpProbeLevel::save() const {
    if (!m_readable.ok()) return platform::refusedRewrite(m_readable.error());
    QStringList lines;
    for (int p = 1; p <= 99; ++p) lines.append(QString::asprintf("%05d", m_level[p]));
    return platform::text::rewriteLines(path(), lines);
}

bool PumpProbeLevel::setLevel(int pump, int level) {
    if (pump < 1 || pump > 99 || level < 0 || level > 99999) return false;
    m_level[pump] = level;
    return true;
}

}  // namespace tanks
