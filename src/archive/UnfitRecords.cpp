/*
 * Writes each refuelling that does not fit the archive as one line of text, and reads such a file
 * back to tell which records are already on it. line() and kept() share one layout, a blank, the
 * source, a colon and a blank before the bytes, so a change to one needs the same change in the
 * other. Records are compared as text, in the form bytesText gives.
 */
#include "archive/UnfitRecords.h"

#include "platform/TextFile.h"

#include <QtCore/QHash>

namespace archive {

QString UnfitRecords::bytesText(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

QByteArray UnfitRecords::line(const QString& dateTime, const QString& source, const QString& bytes) {
    return platform::text::toDisk(dateTime + QLatin1Char(' ') + source + QStringLiteral(": ") + bytes +
                                  QLatin1Char('\n'));
}

platform::Result<std::vector<bool>> UnfitRecords::kept(const QString& path, const QString& source,
                                                       const QStringList& records) {
    std::vector<bool> out(size_t(records.size()), false);
    if (records.isEmpty()) return out;
    // A line longer than any a record of a card or a frame of a module gives is no line of this file.
    constexpr qsizetype kLongestLine = 4096;
    platform::TextReader in;
    if (auto st = in.open(path, -1, kLongestLine); !st.ok()) {
        if (st.fault() == platform::Fault::FileMissing) return out;
        return st.error();
    }
    const QString after = QLatin1Char(' ') + source + QStringLiteral(": ");
    QHash<QString, int> lines;
    for (QString line; in.readLine(line);) {
        const qsizetype at = line.indexOf(after);
        if (at >= 0 && !in.lineRefused()) ++lines[line.mid(at + after.size()).trimmed()];
    }
    if (!in.status().ok()) return in.status().error();
    for (qsizetype i = 0; i < records.size(); ++i) {
        auto it = lines.find(records[i]);
        if (it == lines.end() || *it == 0) continue;
        // Each stored line answers for one record: with one line and two equal records, the first
        // gets true, the second false.
        --*it;
        out[size_t(i)] = true;
    }
    return out;
}

}  // namespace archive
