#include "cards/StoredCards.h"

#include "platform/TextFile.h"

#include <QtCore/QCryptographicHash>

namespace cards {

namespace {

bool isEntryOf(const QString& line, const QString& fingerprint) {
    return line.startsWith(fingerprint) && (line.size() == fingerprint.size() || line[fingerprint.size()] == QLatin1Char(','));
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

QString StoredCards::path() const { return m_folder.find(QLatin1String(kFileName)); }

platform::Result<QStringList> StoredCards::lines() const {
    auto read = platform::text::readLines(path(), kLargestFile);
    if (!read.ok() && read.error().fault == platform::Fault::FileMissing) return QStringList();
    return read;
}

platform::Result<bool> StoredCards::holds(const QString& fingerprint) const {
    const auto read = lines();
    if (!read.ok()) return read.error();
    for (const QString& line : read.value())
        if (isEntryOf(line, fingerprint)) return true;
    return false;
}

platform::Status StoredCards::add(platform::ChangeJournal& journal, const QString& fingerprint,
                                  const QString& label) const {
    auto read = lines();
    if (!read.ok()) return read.error();
    QStringList entries = read.value();
    entries.append(fingerprint + QLatin1Char(',') + label);
    // The oldest lines go first, so the file stays within what its reader takes: a card not brought back after a
    // thousand others is not waited for.
    if (entries.size() > kMostEntries) entries = entries.mid(entries.size() - kMostEntries);
    qint64 bytes = 0;
    for (const QString& line : entries) bytes += line.size() + 2;
    while (bytes > kLargestFile && entries.size() > 1) bytes -= entries.takeFirst().size() + 2;
    if (auto st = journal.keeping(path()); !st.ok()) return st;
    return platform::text::rewriteLines(path(), entries);
}

platform::Status StoredCards::remove(platform::ChangeJournal& journal, const QString& fingerprint) const {
    auto read = lines();
    if (!read.ok()) return read.error();
    QStringList entries = read.value();
    if (entries.removeIf([&](const QString& line) { return isEntryOf(line, fingerprint); }) == 0)
        return platform::success();
    if (auto st = journal.keeping(path()); !st.ok()) return st;
    return platform::text::rewriteLines(path(), entries);
}

}  // namespace cards
