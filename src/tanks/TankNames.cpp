#include "tanks/TankNames.h"

#include "platform/TextFile.h"
#include "tanks/TankMovementLine.h"

namespace tanks {

QString TankNames::twoDigitKey(const QString& key) {
    const QString k = key.trimmed();
    return k.size() == 1 ? QLatin1Char('0') + k : k;
}

platform::Status TankNames::load(const QString& firstName) {
    const QString path = m_folder.find(QLatin1String(kFileName));
    auto read = platform::text::readLines(path, kLargestFile);
    m_readable = platform::success();
    if (!read.ok() && read.fault() != platform::Fault::FileMissing) {
        // A list that is there but cannot be read is neither replaced by the first entry nor written from part of it.
        m_entries.clear();
        return m_readable = read.error();
    }
    if (!read.ok()) {
        m_entries = {QStringLiteral("01,") + firstName};
        return save();
    }
    m_entries = read.value();
    const qsizetype before = m_entries.size();
    m_entries.removeIf([](const QString& e) { return e.trimmed().isEmpty(); });
    sortEntries();
    if (m_entries.size() != before) return save();
    return platform::success();
}

int TankNames::indexOf(const QString& key) const {
    const QString k = twoDigitKey(key);
    if (k.isEmpty()) return -1;
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].startsWith(k + QLatin1Char(','))) return i;
    return -1;
}

QString TankNames::proposedNumber() const {
    const auto taken = [this](int n) { return indexOf(QString::asprintf("%02d", n)) >= 0; };
    const int count = static_cast<int>(m_entries.size()) + 1;
    if (count <= 99 && !taken(count)) return QString::asprintf("%02d", count);
    for (int n = 1; n <= 99; ++n)
        if (!taken(n)) return QString::asprintf("%02d", n);
    return {};
}

platform::Status TankNames::set(const QString& number, const QString& description) {
    if (!m_readable.ok()) return platform::refusedRewrite(m_readable.error());
    const QString entry = twoDigitKey(number) + QLatin1Char(',') + description;
    const int i = indexOf(number);
    if (i >= 0) m_entries[i] = entry;
    else m_entries.append(entry);
    sortEntries();
    return save();
}

platform::Result<bool> TankNames::remove(const QString& key) {
    if (!m_readable.ok()) return platform::refusedRewrite(m_readable.error());
    const int i = indexOf(key);
    if (i < 0) return false;
    m_entries.removeAt(i);
    if (auto st = save(); !st.ok()) return st.error();
    return true;
}

void TankNames::hide(const QString& key) {
    const int i = indexOf(key);
    if (i >= 0) m_entries.removeAt(i);
}

void TankNames::sortEntries() { movement::sort(m_entries); }

platform::Status TankNames::save() const {
    if (!m_readable.ok()) return platform::refusedRewrite(m_readable.error());
    return platform::text::rewriteLines(m_folder.find(QLatin1String(kFileName)), m_entries);
}

}  // namespace tanks
