/*
 * Keeps the list of cards still to be cleared and tells what it holds about a card shown. A Card
 * built by of carries the fingerprint, name, identity and record marks, and isEntryOf decides from
 * them which lines are the card's, by the same rule in standing, add and remove. The two that
 * change the list read it whole, alter it in memory and rewrite the file after the journal has
 * accepted its path; a failed read ends them before anything is written.
 */
#include "cards/StoredCards.h"

#include "platform/TextFile.h"

#include <QtCore/QCryptographicHash>

namespace cards {

namespace {

bool hasFingerprint(const QString& line, const QString& fingerprint) {
    // The fingerprint must be the whole first field, so it has to end at a comma or at the line's
    // end; the size test comes first to keep the index inside the line.
    return line.startsWith(fingerprint) && (line.size() == fingerprint.size() || line[fingerprint.size()] == QLatin1Char(','));
}

// A line of the card: its records' fingerprint, or its name in the second and third fields; when the line and the
// card both carry an identity, only a line of the card's own.
bool isEntryOf(const QString& line, const StoredCards::Card& card) {
    // Fields count from 0, and the name fills two of them: print 0, name 1 and 2, when 3, identity
    // 4, marks 5. A line too short to have the field gives an empty identity and is judged by
    // fingerprint or name.
    const QString identity = line.section(QLatin1Char(','), 4, 4);
    if (!identity.isEmpty() && !card.identity.isEmpty() && identity != card.identity) return false;
    return hasFingerprint(line, card.print) || line.section(QLatin1Char(','), 1, 2) == card.name;
}

}  // namespace

QString StoredCards::fingerprint(const CardImage& card, bool mifare) {
    const int last = mifare ? 766 : 1018;
    QByteArray bytes;
    bytes.reserve(last);
    // Bytes 0 to 31 stay out, so two cards with the same content from 32 on share a fingerprint
    // and only their identities part them. Choosing other bytes here would stop the fingerprints
    // already in the file from matching their cards.
    for (int i = 32; i <= last; ++i) {
        if (i == CardImage::kHeaderCheck || i == 44 || i == CardImage::kCardState) continue;
        bytes.append(char(card[i]));
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString StoredCards::cardName(const CardImage& card) {
    // Customer 12 with card 1 gives "0012,0001"; the padding must stay the same, as isEntryOf
    // compares the name as text.
    return QStringLiteral("%1,%2").arg(card.customerCode(), 4, 10, QLatin1Char('0')).arg(card.cardNumber(), 4, 10, QLatin1Char('0'));
}

QString StoredCards::identity(const CardImage& card, bool mifare) {
    const int count = mifare ? 4 : CardImage::kRecord;
    const QByteArray bytes(reinterpret_cast<const char*>(card.data()), count);
    // Only an area that is zero throughout counts as no identity; a UID with some zero bytes, such
    // as 00 A1 00 07, is kept as "00A10007".
    if (bytes.count('\0') == count) return {};
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QString StoredCards::recordMark(const QByteArray& source) {
    return QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).left(8).toHex());
}

StoredCards::Card StoredCards::of(const CardImage& card, bool mifare, const QList<QByteArray>& sources) {
    Card out{fingerprint(card, mifare), cardName(card), identity(card, mifare), {}};
    for (const QByteArray& source : sources) out.records.append(recordMark(source));
    return out;
}

QString StoredCards::path() const { return m_folder.find(QLatin1String(kFileName)); }

platform::Result<QStringList> StoredCards::lines() const {
    auto read = platform::text::readLines(path(), kLargestFile);
    // A missing file means that no card is waiting; any other fault goes to the caller, so an
    // unreadable list is not taken for an empty one.
    if (!read.ok() && read.error().fault == platform::Fault::FileMissing) return QStringList();
    return read;
}

platform::Result<StoredCards::Standing> StoredCards::standing(const Card& card) const {
    const auto read = lines();
    if (!read.ok()) return read.error();
    Standing out;
    bool allMarked = true;
    for (const QString& line : read.value()) {
        if (!isEntryOf(line, card)) continue;
        out.notCleared = true;
        out.sameRecords = out.sameRecords || hasFingerprint(line, card.print);
        // The sixth field holds the marks; an earlier version wrote five fields at most.
        if (line.count(QLatin1Char(',')) < 5) {
            allMarked = false;
            continue;
        }
        // Records with the same bytes have the same mark, so marks are counted: "a b a" gives 2
        // for a and 1 for b. An empty field adds nothing.
        for (const QString& mark : line.section(QLatin1Char(','), 5, 5).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            ++out.taken[mark];
    }
    // allMarked is still true when no line matched, hence the test of notCleared. One line without
    // marks makes the counts incomplete, so they are all dropped.
    out.marked = out.notCleared && allMarked;
    if (!out.marked) out.taken.clear();
    return out;
}

platform::Status StoredCards::add(platform::ChangeJournal& journal, const Card& card, const QString& when) const {
    auto read = lines();
    if (!read.ok()) return read.error();
    QStringList entries = read.value();
    entries.removeIf([&](const QString& line) { return isEntryOf(line, card); });
    // The comma-separated order is what isEntryOf and standing split by, so `when` must hold no
    // comma. The new line goes last, which keeps the oldest in front for the trimming below.
    entries.append(card.print + QLatin1Char(',') + card.name + QLatin1Char(',') + when + QLatin1Char(',') +
                   card.identity + QLatin1Char(',') + card.records.join(QLatin1Char(' ')));
    // The oldest lines go first, so the file stays within what its reader takes: a card not brought back after a
    // thousand others is not waited for.
    if (entries.size() > kMostEntries) entries = entries.mid(entries.size() - kMostEntries);
    // Two bytes a line stand for its line end. The loop stops at one entry, so the card just added
    // is kept.
    qint64 bytes = 0;
    for (const QString& line : entries) bytes += line.size() + 2;
    while (bytes > kLargestFile && entries.size() > 1) bytes -= entries.takeFirst().size() + 2;
    if (auto st = journal.keeping(path()); !st.ok()) return st;
    return platform::text::rewriteLines(path(), entries);
}

platform::Status StoredCards::remove(platform::ChangeJournal& journal, const Card& card) const {
    auto read = lines();
    if (!read.ok()) return read.error();
    QStringList entries = read.value();
    // With no line of the card, or no file at all, this succeeds without involving the journal.
    if (entries.removeIf([&](const QString& line) { return isEntryOf(line, card); }) == 0)
        return platform::success();
    if (auto st = journal.keeping(path()); !st.ok()) return st;
    return platform::text::rewriteLines(path(), entries);
}

}  // namespace cards
