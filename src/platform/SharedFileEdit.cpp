#include "platform/SharedFileEdit.h"

#include "platform/TextFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QHash>

namespace platform {

Result<QStringList> editLinesUnderLock(const QString& folder, const QString& path, const LinesEdit& apply,
                                       qint64 most, const FileMode& whenNew) {
    WriterLock lock;
    if (auto taken = lock.take(folder); !taken.ok()) return taken.error();
    // Read after the lock is held: what another station saved until now is what the change goes onto.
    QStringList lines;
    if (auto read = text::readLines(path, most); read.ok())
        lines = read.value();
    else if (read.fault() != Fault::FileMissing)
        return read.error();
    auto changed = apply(lines);
    if (!changed.ok()) return changed.error();
    if (changed.value())
        if (auto written = text::rewriteLines(path, lines, whenNew); !written.ok()) return written.error();
    return lines;
}

namespace {

// The first line of each key, by key; lines without a key are no entries.
QHash<QString, QString> entriesByKey(const QStringList& lines, const KeyOf& keyOf) {
    QHash<QString, QString> byKey;
    for (const QString& line : lines) {
        const QString key = keyOf(line);
        if (!key.isEmpty() && !byKey.contains(key)) byKey.insert(key, line);
    }
    return byKey;
}

qsizetype indexOfKey(const QStringList& lines, const QString& key, const KeyOf& keyOf) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (keyOf(lines[i]) == key) return i;
    return -1;
}

}  // namespace

KeyedMerge mergeKeyedLines(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                           const KeyOf& keyOf, const Rekey& rekey) {
    KeyedMerge m;
    m.lines = theirs;
    const QHash<QString, QString> before = entriesByKey(base, keyOf);
    const QHash<QString, QString> now = entriesByKey(mine, keyOf);

    // Removed by the window: gone from the file only while it is still as the window read it.
    for (const QString& line : base) {
        const QString key = keyOf(line);
        if (key.isEmpty() || now.contains(key) || before.value(key) != line) continue;
        const qsizetype at = indexOfKey(m.lines, key, keyOf);
        if (at < 0) continue;  // removed elsewhere too
        if (m.lines[at] == line) {
            m.lines.removeAt(at);
            m.changed = true;
        } else {
            m.conflicts << key;
        }
    }
    // Edited or added by the window, in the window's order.
    QSet<QString> seen;
    for (const QString& line : mine) {
        const QString key = keyOf(line);
        if (key.isEmpty() || seen.contains(key)) continue;
        seen.insert(key);
        const qsizetype at = indexOfKey(m.lines, key, keyOf);
        if (before.contains(key)) {
            const QString& read = before.value(key);
            if (read == line) continue;  // not changed by the window
            if (at < 0) {
                m.conflicts << key;  // removed elsewhere since: stays removed
            } else if (m.lines[at] == line) {
                continue;  // the same change made elsewhere
            } else if (m.lines[at] == read) {
                m.lines[at] = line;
                m.changed = true;
            } else {
                m.conflicts << key;
            }
            continue;
        }
        if (at < 0) {
            m.lines << line;
            m.changed = true;
        } else if (m.lines[at] == line) {
            continue;
        } else if (rekey) {
            const QString moved = rekey(line, m.lines);
            const QString newKey = keyOf(moved);
            if (newKey.isEmpty() || indexOfKey(m.lines, newKey, keyOf) >= 0) {
                m.conflicts << key;
                continue;
            }
            m.lines << moved;
            m.rekeyed.append({key, newKey});
            m.changed = true;
        } else {
            m.conflicts << key;
        }
    }
    return m;
}

KeyedMerge applyLineChanges(const QStringList& theirs, const QList<LineChange>& changes, Qt::CaseSensitivity cs) {
    KeyedMerge m;
    m.lines = theirs;
    const auto find = [&](const QString& line) -> qsizetype {
        for (qsizetype i = 0; i < m.lines.size(); ++i)
            if (QString::compare(m.lines[i], line, cs) == 0) return i;
        return -1;
    };
    for (const LineChange& c : changes) {
        if (c.from.isEmpty()) {
            if (c.to.isEmpty() || find(c.to) >= 0) continue;
            m.lines << c.to;
            m.changed = true;
            continue;
        }
        const qsizetype at = find(c.from);
        if (at < 0) {
            if (c.to.isEmpty() || find(c.to) < 0) m.conflicts << c.from;
            continue;
        }
        if (c.to.isEmpty())
            m.lines.removeAt(at);
        else
            m.lines[at] = c.to;
        m.changed = true;
    }
    return m;
}

QString keptElsewhereMessage(const QString& file, const QStringList& entries) {
    return QStringLiteral("%1: cambiato da un'altra postazione mentre la finestra era aperta. "
                          "Resta la modifica dell'altra postazione per:\n%2")
        .arg(file, entries.join(QLatin1Char('\n')));
}

}  // namespace platform
