/*
 * Keeps the list of tank names, lines of the form "NN,description", in step with a file that
 * several stations may edit. Two copies are held: m_entries is the current list, and m_read is the
 * list as last taken from the file, the base against which a save works out this station's own
 * changes. load must come first, since it sets both copies and records whether the file could be
 * read. set and remove only prepare a wanted list, and save merges it into the file under the
 * lock.
 */
#include "tanks/TankNames.h"

#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "tanks/TankMovementLine.h"

#include <algorithm>

namespace tanks {

// "3" and "03" name the same tank; other lengths are only trimmed.
QString TankNames::twoDigitKey(const QString& key) {
    const QString k = key.trimmed();
    return k.size() == 1 ? QLatin1Char('0') + k : k;
}

namespace {

bool blank(const QString& entry) { return entry.trimmed().isEmpty(); }

QString entryKey(const QString& entry) { return blank(entry) ? QString() : TankNames::twoDigitKey(entry.section(QLatin1Char(','), 0, 0)); }

int indexIn(const QStringList& entries, const QString& key) {
    const QString k = TankNames::twoDigitKey(key);
    // An empty key would otherwise search for a bare comma and match an entry that has no number.
    if (k.isEmpty()) return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(k + QLatin1Char(','))) return i;
    return -1;
}

}  // namespace

platform::Status TankNames::load(const QString& firstName) {
    const QString path = m_folder.find(QLatin1String(kFileName));
    auto read = platform::text::readLines(path, kLargestFile);
    m_readable = platform::success();
    if (!read.ok() && read.fault() != platform::Fault::FileMissing) {
        // A list that is there but cannot be read is neither replaced by the first entry nor written from part of it.
        m_entries.clear();
        m_read.clear();
        return m_readable = read.error();
    }
    QStringList lines = read.ok() ? read.value() : QStringList();
    if (!read.ok() || std::any_of(lines.begin(), lines.end(), blank)) {
        // The first entry of a new list, or the blank lines dropped: on the file as it is under the writer lock.
        auto saved = platform::editLinesUnderLock(
            m_folder.root(), path,
            [&](QStringList& now) -> platform::Result<bool> {
                // Checked again under the lock, since another station may have created the list
                // after the read above. A file that exists but is empty is left as it is.
                if (now.isEmpty() && !m_folder.exists(QLatin1String(kFileName))) {
                    now = {QStringLiteral("01,") + firstName};
                    return true;
                }
                if (now.removeIf(blank) == 0) return false;
                movement::sort(now);
                return true;
            },
            kLargestFile);
        // If the write fails, the lines read earlier are still shown without their blanks, and the
        // error goes to the caller. m_readable stays a success, so a later save may try again.
        if (saved.ok()) lines = saved.value();
        lines.removeIf(blank);
        m_entries = lines;
        sortEntries();
        m_read = m_entries;
        if (!saved.ok()) return saved.error();
        return platform::success();
    }
    m_entries = lines;
    sortEntries();
    m_read = m_entries;
    return platform::success();
}

int TankNames::indexOf(const QString& key) const { return indexIn(m_entries, key); }

// Tries the number after the count of entries first, then the lowest gap. With 01, 02 and 03 it
// proposes 04; with 01, 02 and 04 the number 04 is taken, so it proposes 03. The result is empty
// when 01 to 99 are all in use.
QString TankNames::proposedFor(const QStringList& entries) {
    const auto taken = [&](int n) { return indexIn(entries, QString::asprintf("%02d", n)) >= 0; };
    const int count = static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const QString& e) { return !blank(e); })) + 1;
    if (count <= 99 && !taken(count)) return QString::asprintf("%02d", count);
    for (int n = 1; n <= 99; ++n)
        if (!taken(n)) return QString::asprintf("%02d", n);
    return {};
}

platform::Result<TankNames::Saved> TankNames::set(const QString& number, const QString& description) {
    const QString entry = twoDigitKey(number) + QLatin1Char(',') + description;
    // Changes are made on a copy: m_entries must go on showing the old list if the save fails.
    QStringList wanted = m_entries;
    const int i = indexOf(number);
    if (i >= 0) wanted[i] = entry;
    else wanted.append(entry);
    return save(wanted, twoDigitKey(number));
}

platform::Result<TankNames::Saved> TankNames::remove(const QString& key) {
    const int i = indexOf(key);
    // A key that is not in the list is no error and does not touch the file.
    if (i < 0) return Saved{};
    QStringList wanted = m_entries;
    wanted.removeAt(i);
    return save(wanted, twoDigitKey(key));
}

void TankNames::hide(const QString& key) {
    const int i = indexOf(key);
    if (i >= 0) m_entries.removeAt(i);
    // Not a removal to save: the entry stays in the file.
    const int read = indexIn(m_read, key);
    // Leaving the entry in m_read would make it look deleted by this station at the next save. It
    // is hidden only until the list is next filled from the file.
    if (read >= 0) m_read.removeAt(read);
}

void TankNames::sortEntries() { movement::sort(m_entries); }

platform::Result<TankNames::Saved> TankNames::save(const QStringList& wanted, const QString& key) {
    // After a failed load both copies are empty and are no base for a merge.
    if (!m_readable.ok()) return platform::refusedRewrite(m_readable.error());
    Saved saved{key, {}};
    // A new name whose number another station gave meanwhile takes the number the list would propose then.
    const auto nextFree = [](const QString& entry, const QSet<QString>& held) {
        QStringList taken;
        // proposedFor looks for "NN,", so each bare key gets a comma to pass as an entry. The
        // order of the set does not matter, as only presence and count are used.
        for (const QString& k : held) taken << k + QLatin1Char(',');
        const QString free = proposedFor(taken);
        // Only the number changes: "04,Diesel" becomes "05,Diesel" when 05 is free.
        return free.isEmpty() ? QString() : free + entry.mid(entry.indexOf(QLatin1Char(',')));
    };
    auto lines = platform::editLinesUnderLock(
        m_folder.root(), m_folder.find(QLatin1String(kFileName)),
        [&](QStringList& now) -> platform::Result<bool> {
            auto merged = platform::mergeKeyedLines(m_read, wanted, now, entryKey, nextFree);
            saved.keptElsewhere = merged.conflicts;
            // The caller's number is replaced if its entry had to move, so the result names the
            // tank actually stored. This needs key in its two-digit form, as set and remove pass
            // it.
            for (const auto& [from, to] : merged.rekeyed)
                if (from == key) saved.number = to;
            if (!merged.changed) return false;
            now = merged.lines;
            movement::sort(now);
            return true;
        },
        kLargestFile);
    // A failure leaves m_entries and m_read as they were, so the same change can be tried again.
    if (!lines.ok()) return lines.error();
    m_entries = lines.value();
    m_entries.removeIf(blank);
    sortEntries();
    // The merged list, with the other stations' changes in it, becomes the base for the next save.
    m_read = m_entries;
    return saved;
}

}  // namespace tanks
