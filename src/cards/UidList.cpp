#include "cards/UidList.h"

#include "platform/TextFile.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace cards {

UidList::UidList(const platform::WorkFolder& folder, platform::Dialogs& dialogs) : m_folder(folder), m_dialogs(dialogs) {}

platform::Status UidList::load() {
    std::fill(m_table.begin(), m_table.end(), 0);
    m_readable = platform::success();
    platform::TextReader in;
    if (auto st = in.open(m_folder.find(QLatin1String(kFileName))); !st.ok()) {
        if (st.fault() != platform::Fault::FileMissing) m_readable = st;
        return st;
    }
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
        m_table[size_t(number)] = uid;
    }
    m_readable = in.status();
    return m_readable;
}

platform::Status UidList::loadOrWarn() {
    auto st = load();
    if (!st.ok()) m_dialogs.showMessage(QStringLiteral("Error load UIDList!"));
    return st;
}

platform::Status UidList::save() const {
    if (!m_readable.ok())
        return platform::refusedRewrite(m_readable.error());
    QStringList lines;
    for (int n = 1; n <= kNumbers; ++n)
        if (m_table[size_t(n)] != 0) lines.append(QString::asprintf("%04d,%08X", n, unsigned(m_table[size_t(n)])));
    return platform::text::rewriteLines(m_folder.find(QLatin1String(kFileName)), lines);
}

platform::Status UidList::assign(std::uint32_t uid, int number) {
    if (number < 1 || number > kNumbers)
        return platform::failure(platform::Fault::Refused, QStringLiteral("numero UID %1").arg(number));
    // 0 marks a free number in the table: stored, it would free the number instead of giving it.
    if (uid == 0) return platform::failure(platform::Fault::Refused, QStringLiteral("UID 00000000"));
    const std::vector<std::uint32_t> before = m_table;
    for (auto& entry : m_table)
        if (entry == uid) entry = 0;
    m_table[size_t(number)] = uid;
    const auto st = save();
    if (!st.ok()) {
        // A number the file does not hold is not handed out: the table stays as the file has it.
        m_table = before;
        m_dialogs.showMessage(QStringLiteral("Error! ") + st.error().detail);
    }
    return st;
}

int UidList::findOrAddUidNumber(std::uint32_t uid) {
    int free = 0;
    for (int n = 1; n <= kNumbers; ++n) {
        if (m_table[size_t(n)] == uid) return n;
        if (free == 0 && m_table[size_t(n)] == 0) free = n;
    }
    if (free == 0) return 0;
    if (!assign(uid, free).ok()) return -1;
    return free;
}

}  // namespace cards
