#include "platform/SharedFileEdit.h"

#include "platform/TextFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <tuple>
#include <vector>

namespace platform {

Status fitsBound(const QString& path, qint64 size, qint64 most) {
    if (size <= most) return success();
    return failure(Fault::Refused, QStringLiteral("%1: file troppo grande (%2 byte, al massimo %3), non salvato")
                                       .arg(path)
                                       .arg(size)
                                       .arg(most));
}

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
    if (changed.value()) {
        qint64 size = 0;
        for (const QString& l : lines) size += text::toDisk(l).size() + 2;
        if (auto fits = fitsBound(path, size, most); !fits.ok()) return fits.error();
        if (auto written = text::rewriteLines(path, lines, whenNew); !written.ok()) return written.error();
    }
    return lines;
}

namespace {

// The lines of a list by their text, each line claimed at most once: a window's entry is one line of the file.
class LinesByText {
public:
    explicit LinesByText(const QStringList& lines) : m_next(lines.size(), -1) {
        m_head.reserve(lines.size());
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            auto at = m_head.find(lines[i]);
            if (at == m_head.end()) {
                m_head.insert(lines[i], i);
            } else {
                m_next[i] = *at;
                *at = i;
            }
        }
    }
    // Whether the text stood in the list at all.
    bool contains(const QString& text) const { return m_head.contains(text); }
    // The first line of this text not claimed yet, or -1.
    qsizetype claim(const QString& text) {
        auto at = m_head.find(text);
        if (at == m_head.end() || *at < 0) return -1;
        const qsizetype i = *at;
        *at = m_next[i];
        return i;
    }

private:
    QHash<QString, qsizetype> m_head;
    std::vector<qsizetype> m_next;
};

QString labelOf(const QString& line, const KeyOf& keyOf) {
    const QString key = keyOf(line);
    return key.isEmpty() ? line : key;
}

}  // namespace

KeyedMerge mergeEntries(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                        const KeyOf& keyOf, const Rekey& rekey) {
    KeyedMerge m;
    m.lines = theirs;
    std::vector<char> gone(theirs.size(), 0);
    LinesByText standing(theirs);
    const QSet<QString> read(base.begin(), base.end());

    // Keys held by lines the window never read (another station's entries as the file holds them now): no entry of
    // this window may take them. Keys the window's own entries hold are its user's to give.
    QSet<QString> foreignKeys, readKeys;
    for (const QString& line : base)
        if (const QString k = keyOf(line); !k.isEmpty()) readKeys.insert(k);
    // Whether a line the window never read holds a key no line it read held: an entry added elsewhere, or one whose
    // key another station changed. A removed entry that is gone from the file may have become such a line.
    bool unreadKeyStands = false;
    for (const QString& line : theirs)
        if (!read.contains(line))
            if (const QString k = keyOf(line); !k.isEmpty()) {
                foreignKeys.insert(k);
                if (!readKeys.contains(k)) unreadKeyStands = true;
            }

    struct Move {
        qsizetype at;
        QString read, from, to, line;
        bool ok = true;
    };
    std::vector<Move> moves;
    for (qsizetype i = 0; i < base.size(); ++i) {
        const QString& was = base[i];
        const QString now = i < mine.size() ? mine[i] : QString();
        if (now == was) continue;
        const QString from = keyOf(was);
        const qsizetype at = standing.claim(was);
        if (at < 0) {
            // Changed or removed elsewhere since the window read it: the other station's version stands.
            if (!now.isEmpty() && standing.contains(now)) continue;  // the same change made there
            // Removed there too, unless it may stand under another key now: a removal not made is told.
            if (now.isEmpty() && (from.isEmpty() || (!foreignKeys.contains(from) && !unreadKeyStands))) continue;
            m.conflicts << labelOf(was, keyOf);
            continue;
        }
        const QString to = keyOf(now);
        if (!now.isEmpty() && to != from && !to.isEmpty()) {
            moves.push_back({at, was, from, to, now});
            continue;
        }
        m.changed = true;
        if (now.isEmpty())
            gone[at] = 1;
        else
            m.lines[at] = now;
    }

    // A key change lands only on a key no other station's entry holds, nor an entry of this window that keeps its
    // key because its own move could not land: an entry that stays where it was holds its key against the moves
    // onto it (two entries swapping keys move together, or neither does).
    QHash<QString, std::vector<size_t>> movesOnto;
    for (size_t j = 0; j < moves.size(); ++j) movesOnto[moves[j].to].push_back(j);
    std::vector<size_t> failing;
    for (size_t j = 0; j < moves.size(); ++j)
        if (foreignKeys.contains(moves[j].to)) {
            moves[j].ok = false;
            failing.push_back(j);
        }
    QSet<QString> keptKeys;
    while (!failing.empty()) {
        const size_t j = failing.back();
        failing.pop_back();
        if (moves[j].from.isEmpty()) continue;
        keptKeys.insert(moves[j].from);
        for (size_t k : movesOnto.value(moves[j].from))
            if (moves[k].ok) {
                moves[k].ok = false;
                failing.push_back(k);
            }
    }
    for (const Move& mv : moves) {
        if (mv.ok) {
            m.lines[mv.at] = mv.line;
            m.changed = true;
        } else {
            m.conflicts << labelOf(mv.read, keyOf);
        }
    }

    // New entries, after every change to the entries the window read: what stands now, and the keys any entry holds
    // (of the file as it is now, or of the window) that a new key must not take.
    QSet<QString> stands, held;
    for (qsizetype i = 0; i < m.lines.size(); ++i) {
        if (gone[i]) continue;
        stands.insert(m.lines[i]);
        if (const QString k = keyOf(m.lines[i]); !k.isEmpty()) held.insert(k);
    }
    for (const QString& line : mine)
        if (const QString k = keyOf(line); !k.isEmpty()) held.insert(k);
    for (qsizetype i = base.size(); i < mine.size(); ++i) {
        const QString& line = mine[i];
        if (line.isEmpty() || stands.contains(line)) continue;  // added there too
        const QString key = keyOf(line);
        QString saved = line;
        if (!key.isEmpty() && (foreignKeys.contains(key) || keptKeys.contains(key))) {
            saved = rekey ? rekey(line, held) : QString();
            const QString newKey = saved.isEmpty() ? QString() : keyOf(saved);
            if (newKey.isEmpty() || held.contains(newKey)) {
                m.conflicts << key;
                continue;
            }
            held.insert(newKey);
            m.rekeyed.append({key, newKey});
        }
        m.lines << saved;
        gone.push_back(0);
        stands.insert(saved);
        m.changed = true;
    }

    if (std::find(gone.begin(), gone.end(), 1) != gone.end()) {
        QStringList kept;
        kept.reserve(m.lines.size());
        for (qsizetype i = 0; i < m.lines.size(); ++i)
            if (!gone[i]) kept << m.lines[i];
        m.lines = kept;
    }
    return m;
}

QStringList entriesOfRows(qsizetype readCount, const QList<qsizetype>& shows, const QStringList& lines) {
    QStringList out(readCount), added;
    std::vector<char> shown(readCount, 0);
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const qsizetype entry = r < shows.size() ? shows[r] : -1;
        if (entry >= 0 && entry < readCount && !shown[entry]) {
            shown[entry] = 1;
            out[entry] = lines[r];
        } else if (!lines[r].isEmpty()) {
            added << lines[r];
        }
    }
    return out + added;
}

KeyedMerge mergeKeyedLines(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                           const KeyOf& keyOf, const Rekey& rekey) {
    // Paired by key: the first line of each key is the entry, lines without a key are none.
    QHash<QString, QString> wanted;
    for (const QString& line : mine)
        if (const QString k = keyOf(line); !k.isEmpty() && !wanted.contains(k)) wanted.insert(k, line);
    QStringList was, now;
    QSet<QString> known;
    for (const QString& line : base) {
        const QString k = keyOf(line);
        if (k.isEmpty() || known.contains(k)) continue;
        known.insert(k);
        was << line;
        now << wanted.value(k);
    }
    for (const QString& line : mine) {
        const QString k = keyOf(line);
        if (k.isEmpty() || known.contains(k)) continue;
        known.insert(k);
        now << line;
    }
    return mergeEntries(was, now, theirs, keyOf, rekey);
}

KeyedMerge applyLineChanges(const QStringList& read, const QStringList& theirs, const QList<LineChange>& changes,
                            Qt::CaseSensitivity cs) {
    KeyedMerge m;
    m.lines = theirs;
    std::vector<char> gone(theirs.size(), 0);
    const auto norm = [cs](const QString& s) { return cs == Qt::CaseSensitive ? s : s.toCaseFolded(); };
    struct Step {
        QString from, to;  // as compared
        qsizetype at = -1; // the line of the file this change takes, or -1
    };
    std::vector<Step> steps;
    steps.reserve(changes.size());
    for (const LineChange& c : changes) steps.push_back({norm(c.from), norm(c.to)});
    // The changes in an order of their own text: which change takes which of two equal lines, and which of two
    // changes onto one line keeps its place, never depends on the order the batch came in.
    std::vector<qsizetype> order(changes.size());
    for (qsizetype j = 0; j < changes.size(); ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return std::tie(steps[a].from, steps[a].to, changes[a].from, changes[a].to) <
               std::tie(steps[b].from, steps[b].to, changes[b].from, changes[b].to);
    });

    // Every source is found in the file as it is, before anything is replaced: each change takes a line of its own.
    QHash<QString, QList<qsizetype>> where;
    QHash<QString, qsizetype> standing;  // how many lines of each text stand, the ones the batch takes left out
    for (qsizetype i = 0; i < theirs.size(); ++i) {
        const QString t = norm(theirs[i]);
        where[t] << i;
        ++standing[t];
    }
    for (qsizetype j : order) {
        Step& s = steps[j];
        if (s.from.isEmpty()) continue;
        const auto it = where.find(s.from);
        if (it == where.end() || it->isEmpty()) continue;
        s.at = it->takeFirst();
        --standing[s.from];
    }
    const auto stands = [&](const QString& t) { return standing.value(t) > 0; };

    // A source no longer there: changed or removed elsewhere since the window read it. No conflict where the other
    // station did what this change does: removed it too (only while the file holds no line the window did not read,
    // which could be that line changed), or wrote the line this change writes.
    QSet<QString> known;
    for (const QString& line : read) known.insert(norm(line));
    const bool unreadStands = std::any_of(theirs.begin(), theirs.end(), [&](const QString& l) { return !known.contains(norm(l)); });
    for (qsizetype j = 0; j < changes.size(); ++j) {
        const Step& s = steps[j];
        if (s.from.isEmpty() || s.at >= 0) continue;
        if (s.to.isEmpty() ? !unreadStands : stands(s.to)) continue;
        m.conflicts << changes[j].from;
    }

    // Then all are replaced together: a target is a line that already stands only when it stands apart from every
    // line this batch moves away (then one of it is enough and the source goes).
    for (qsizetype j : order) {
        const Step& s = steps[j];
        if (s.at < 0) continue;
        const QString& to = changes[j].to;
        if (s.to.isEmpty()) {
            gone[s.at] = 1;
        } else if (s.to == s.from) {
            m.lines[s.at] = to;  // the same line, its letter case changed
            ++standing[s.to];
        } else if (stands(s.to)) {
            gone[s.at] = 1;
        } else {
            m.lines[s.at] = to;
            ++standing[s.to];
        }
    }
    for (qsizetype j = 0; j < changes.size(); ++j) {
        const Step& s = steps[j];
        if (!s.from.isEmpty() || s.to.isEmpty() || stands(s.to)) continue;
        m.lines << changes[j].to;
        gone.push_back(0);
        ++standing[s.to];
    }

    if (std::find(gone.begin(), gone.end(), 1) != gone.end()) {
        QStringList kept;
        for (qsizetype i = 0; i < m.lines.size(); ++i)
            if (!gone[i]) kept << m.lines[i];
        m.lines = kept;
    }
    m.changed = m.lines != theirs;
    return m;
}

QString keptElsewhereMessage(const QString& file, const QStringList& entries) {
    return QStringLiteral("%1: cambiato da un'altra postazione mentre la finestra era aperta. "
                          "Resta la modifica dell'altra postazione per:\n%2")
        .arg(file, entries.join(QLatin1Char('\n')));
}

}  // namespace platform
