#include "cards/UidList.h"

#include "platform/TextFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace cards {

UidList::UidList(const platform::WorkFolder& folder, platform::Dialogs& dialogs) : m_folder(folder), m_dialogs(dialogs) {}

platform::Status UidList::read(std::vector<std::uint32_t>& table) const {
    std::fill(table.begin(), table.end(), 0);
    platform::TextReader in;
    if (auto st = in.open(m_folder.find(QLatin1String(kFileName)), kLargestFile); !st.ok()) return st;
    // Pieces of at most 13 characters, each ending at a line end or at the 13th character: a well-formed line
    // is one piece and its line end the next.
    for (QString piece = in.readLineLimited(13); !piece.isEmpty(); piece = in.readLineLimited(13)) {
        if (piece.size() != 13 || piece[4] != QLatin1Char(',')) continue;
        bool numberOk = false, uidOk = false;
        const QString numberText = piece.left(4);
        const int number = numberText.toInt(&numberOk);
        const std::uint32_t uid = piece.mid(5, 8).toUInt(&uidOk, 16);
        const bool digits = std::all_of(numberText.begin(), numberText.end(), [](QChar c) { return c.isDigit(); });
        if (!numberOk || !uidOk || !digits || number < 1 || number > kNumbers) continue;
        table[size_t(number)] = uid;
    }
    return in.status();
}

platform::Status UidList::load() {
    auto st = read(m_table);
    m_readable = st.ok() || st.fault() == platform::Fault::FileMissing ? platform::success() : st;
    return st;
}

platform::Status UidList::loadOrWarn() {
    auto st = load();
    if (!st.ok()) m_dialogs.showMessage(QStringLiteral("Error load UIDList!"));
    return st;
}

platform::Status UidList::save() const {
    if (!m_readable.ok())
        return platform::refusedRewrite(m_readable.error());
    return write(m_table);
}

platform::Status UidList::write(const std::vector<std::uint32_t>& table) const {
    QStringList lines;
    for (int n = 1; n <= kNumbers; ++n)
        if (table[size_t(n)] != 0) lines.append(QString::asprintf("%04d,%08X", n, unsigned(table[size_t(n)])));
    return platform::text::rewriteLines(m_folder.find(QLatin1String(kFileName)), lines);
}

platform::Status UidList::change(const std::function<bool(std::vector<std::uint32_t>&)>& apply) {
    auto st = changeUnderLock(apply);
    // Told once the lock is let go: a box never holds up another station's change.
    if (!st.ok()) m_dialogs.showMessage(QStringLiteral("Error! ") + st.error().detail);
    return st;
}

platform::Status UidList::changeUnderLock(const std::function<bool(std::vector<std::uint32_t>&)>& apply) {
    // Another station gives numbers too: the change goes onto the list as the file holds it under the lock.
    platform::WriterLock lock;
    if (auto taken = lock.take(m_folder.root()); !taken.ok()) return taken;
    std::vector<std::uint32_t> table(kNumbers + 1, 0);
    if (auto read = this->read(table); !read.ok() && read.fault() != platform::Fault::FileMissing) return read;
    m_table = table;
    m_readable = platform::success();
    if (!apply(table)) return platform::success();
    // A number the file does not hold is not handed out: the table stays as the file has it.
    auto written = write(table);
    if (written.ok()) m_table = table;
    return written;
}

platform::Status UidList::assign(std::uint32_t uid, int number) {
    if (number < 1 || number > kNumbers)
        return platform::failure(platform::Fault::Refused, QStringLiteral("numero UID %1").arg(number));
    // 0 marks a free number in the table: stored, it would free the number instead of giving it.
    if (uid == 0) return platform::failure(platform::Fault::Refused, QStringLiteral("UID 00000000"));
    return change([&](std::vector<std::uint32_t>& table) {
        for (auto& entry : table)
            if (entry == uid) entry = 0;
        table[size_t(number)] = uid;
        return true;
    });
}

int UidList::findOrAddUidNumber(std::uint32_t uid) {
    int given = 0;
    const auto st = changeUnderLock([&](std::vector<std::uint32_t>& table) {
        int free = 0;
        for (int n = 1; n <= kNumbers; ++n) {
            if (table[size_t(n)] == uid) {
                given = n;  // held already (a UID of 0: the first free number, never stored)
                return false;
            }
            if (free == 0 && table[size_t(n)] == 0) free = n;
        }
        if (free == 0) return false;  // every number taken
        table[size_t(free)] = uid;
        given = free;
        return true;
    });
    if (st.ok()) return given;
    // The list as it is now could not be read or written: a card read before keeps its number, none is given
    // (and that is told).
    for (int n = 1; n <= kNumbers && uid != 0; ++n)
        if (m_table[size_t(n)] == uid) return n;
    m_dialogs.showMessage(QStringLiteral("Error! ") + st.error().detail);
    return -1;
}

}  // namespace cards
