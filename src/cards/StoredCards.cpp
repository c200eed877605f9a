#include "cards/StoredCards.h"

#include "platform/TextFile.h"

#include <QtCore/QCryptographicHash>

namespace cards {

namespace {

bool hasFingerprint(const QString& line, const QString& fingerprint) {
    return line.startsWith(fingerprint) && (line.size() == fingerprint.size() || line[fingerprint.size()] == QLatin1Char(','));
}

// A line of the card: its records' fingerprint, or its name in the second and third fields.
bool isEntryOf(const QString& line, const QString& fingerprint, const QString& cardName) {
    return hasFingerprint(line, fingerprint) || line.section(QLatin1Char(','), 1, 2) == cardName;
}

}  // namespace

QString StoredCards::fingerprint(const CardImage& card, bool mifare) {
    const int last = mifare ? 766 : 1018;
    QByteArray bytes;
    bytes.reserve(last);
    for (int i = 32; i <= last; ++i) {
        if (i == CardImage::kHeaderCheck || i == 44 || i == CardImage::kCardState) continue;
        bytes.append(char(card[i]));
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString StoredCards::cardName(const CardImage& card) {
    return QStringLiteral("%1,%2").arg(card.customerCode(), 4, 10, QLatin1Char('0')).arg(card.cardNumber(), 4, 10, QLatin1Char('0'));
}

QString StoredCards::path() const { return m_folder.find(QLatin1String(kFileName)); }

platform::Result<QStringList> StoredCards::lines() const {
    auto read = platform::text::readLines(path(), kLargestFile);
    if (!read.ok() && read.error().fault == platform::Fault::FileMissing) return QStringList();
    return read;
}

platform::Result<StoredCards::Standing> StoredCards::standing(const QString& fingerprint, const QString& cardName) const {
    const auto read = lines();
    if (!read.ok()) return read.error();
    Standing out;
    for (const QString& line : read.value()) {
        out.sameRecords = out.sameRecords || hasFingerprint(line, fingerprint);
        out.notCleared = out.notCleared || isEntryOf(line, fingerprint, cardName);
    }
    return out;
}

platform::Status StoredCards::add(platform::ChangeJournal& journal, const QString& fingerprint, const QString& cardName,
                                  const QString& when) const {
    auto read = lines();
    if (!read.ok()) return read.error();
    QStringList entries = read.value();
    entries.removeIf([&](const QString& line) { return isEntryOf(line, fingerprint, cardName); });
    entries.append(fingerprint + QLatin1Char(',') + cardName + QLatin1Char(',') + when);
    // The oldest lines go first, so the file stays within what its reader takes: a card not brought back after a
    // thousand others is not waited for.
    if (entries.size() > kMostEntries) entries = entries.mid(entries.size() - kMostEntries);
    qint64 bytes = 0;
    for (const QString& line : entries) bytes += line.size() + 2;
    while (bytes > kLargestFile && entries.size() > 1) bytes -= entries.takeFirst().size() + 2;
    if (auto st = journal.keeping(path()); !st.ok()) return st;
    return platform::text::rewriteLines(path(), entries);
}

platform::Status StoredCards::remove(platform::ChangeJournal& journal, const QString& fingerprint,
                                     const QString& cardName) const {
    auto read = lines();
    if (!read.ok()) return read.error();
    QStringList entries = read.value();
    if (entries.removeIf([&](const QString& line) { return isEntryOf(line, fingerprint, cardName); }) == 0)
        return platform::success();
    if (auto st = journal.keeping(path()); !st.ok()) return st;
    return platform::text::rewriteLines(path(), entries);
}

}  // namespace cards
