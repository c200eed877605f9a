#pragma once

#include "platform/FileMode.h"
#include "platform/Result.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace platform {

// A save of a window or a run onto a text file of the working folder that other stations change too. A window keeps
// what its user changed, never a copy of the whole file to write back: under the folder's writer lock the file is
// read as it is now, the caller puts exactly its own changes onto those lines, and the lines are written back whole
// (atomically, mode and group kept). So what another station saved since the window read the file stays.
//
// `apply` gets the file's lines as they stand (none for a missing file) and changes them in place; it answers whether
// there is anything to write (false: the file is left as it is), or a failure that leaves it as it is. The lines as
// they are after the save (or as read, when nothing was written). The lock's wait and its refusal (Busy, naming the
// holder) are the writer lock's; a file that cannot be read whole is never rewritten, and lines that would make the
// file longer than `most` (the bound its readers keep) are refused before anything is written.
using LinesEdit = std::function<Result<bool>(QStringList& lines)>;
Result<QStringList> editLinesUnderLock(const QString& folder, const QString& path, const LinesEdit& apply,
                                       qint64 most, const FileMode& whenNew = {});

// Refuses `size` bytes for `path` when they pass `most`, the bound its readers keep: the file, the length, the
// bound. A file written past it would be refused by every later load.
Status fitsBound(const QString& path, qint64 size, qint64 most);

// A window's changes to a list of entries, one a line: the three-way merge of the list as the window read it
// (`base`), as the window has it now (`mine`) and as the file holds it under the lock (`theirs`). An entry is known
// by the line the window read: `mine[i]` is what the window made of `base[i]` (empty: removed), the lines of `mine`
// past `base` are the window's new entries. `keyOf` gives the key an entry holds in the list (a code, a name); an
// entry with an empty key holds none (it may stand beside others of its kind) and is known by its text alone.
// - An entry the window edited, removed or gave another key is changed in `theirs` only while it still reads there
//   as the window read it, and then in one step (a new key replaces the old one where the line stands). Changed or
//   removed elsewhere since, nothing of the window's change to it is written and its key is listed in `conflicts`
//   (an entry both made the same, or both removed, is no conflict). A removal meets a removal made elsewhere only
//   while no line the window did not read holds a key that no line it read held: the entry may have moved there
//   under another key, and a removal that may not be done is told. A new key that another station's entry holds
//   now is a conflict too: the entry stays as the file has it.
// - A new entry is appended; when its key is held by an entry the window did not read (another station's, as the
//   file holds it now), `rekey` gives it a key that no entry of the file or of the window holds (the line with its
//   new key; an empty answer: none left), or without `rekey` it is a conflict and the other station's entry stays.
// Lines of `theirs` the window's changes do not touch stay as they are, once. The lines keep the order `theirs`
// has, the added ones at the end: a caller that keeps an order sorts them. Linear in the lines, by hashing.
struct KeyedMerge {
    QStringList lines;
    QStringList conflicts;                  // keys whose change from elsewhere was kept over this window's
    QList<QPair<QString, QString>> rekeyed; // (key the window gave, key saved) of added entries given another key
    bool changed = false;                   // whether `lines` differs from `theirs`
};
using KeyOf = std::function<QString(const QString& line)>;
using Rekey = std::function<QString(const QString& line, const QSet<QString>& held)>;
KeyedMerge mergeEntries(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                        const KeyOf& keyOf, const Rekey& rekey = {});

// A window's rows as `mergeEntries` takes them: row r shows the entry `shows[r]` of the `readCount` the window read
// (-1: none, a row added, or one whose entry the user removed and that was then filled again: a new entry) and
// makes the line `lines[r]` (empty: none). The answer holds one line for each entry read, in the order read (empty
// where no row shows it any more), then the lines of the other rows in their order.
QStringList entriesOfRows(qsizetype readCount, const QList<qsizetype>& shows, const QStringList& lines);

// The same for a list whose keys the window never changes: an entry of `mine` is the entry of `base` with its key,
// an entry of `base` whose key `mine` lacks was removed, and one of `mine` whose key `base` lacks is new. Lines
// whose key is empty are no entries and are never touched.
KeyedMerge mergeKeyedLines(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                           const KeyOf& keyOf, const Rekey& rekey = {});

// A window's changes to a list whose lines carry no key (a line is its own identity, compared with `cs`): each
// change replaces the line `from` by `to`, removes `from` (empty `to`) or adds `to` at the end (empty `from`).
// The changes apply as one batch, whatever their order: every `from` is first found in `theirs` as the file holds
// it (each change takes a line of its own), then all are replaced together, so a line that one change writes and
// another moves away is written and moved, both. A change applies only where `from` still stands in `theirs` as the
// window read it; changed or removed elsewhere since, the other station's version is kept and `from` listed in
// `conflicts` (unless `to` already stands there, or both removed it: the same change made elsewhere; a removal counts
// as made there only while every line of `theirs` is one of `read`, the lines as the window read them: otherwise the
// line may stand changed, and the removal not done is told). A line that already stands, apart from the lines the
// batch moves away, is not added twice: a replacement whose `to` stands is the removal of `from`.
struct LineChange {
    QString from;
    QString to;
};
KeyedMerge applyLineChanges(const QStringList& read, const QStringList& theirs, const QList<LineChange>& changes,
                            Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The box a window shows after a save that kept another station's changes over its own: the file and the
// entries, in the program's words.
QString keptElsewhereMessage(const QString& file, const QStringList& entries);

}  // namespace platform
