#pragma once

#include "platform/FileMode.h"
#include "platform/Result.h"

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
// holder) are the writer lock's; a file that cannot be read whole is never rewritten.
using LinesEdit = std::function<Result<bool>(QStringList& lines)>;
Result<QStringList> editLinesUnderLock(const QString& folder, const QString& path, const LinesEdit& apply,
                                       qint64 most, const FileMode& whenNew = {});

// A window's changes to a list of keyed lines (one entry a line, its key taken from the line by `keyOf`; a line whose
// key is empty is no entry and is never touched): the three-way merge of the list as the window read it (`base`), as
// the window has it now (`mine`) and as the file holds it under the lock (`theirs`).
// - An entry the window edited or removed is edited or removed in `theirs` only while it still reads there as the
//   window read it; changed or removed elsewhere since, the other station's version is kept and its key listed in
//   `conflicts` (an entry both made the same is no conflict).
// - An entry the window added is appended; when its key was taken elsewhere meanwhile (a new entry of another
//   station with the same code), `rekey` gives it the next free key from the lines as they are then (the line with
//   its new key), or without `rekey` it is a conflict and the other station's entry stays.
// The lines keep the order `theirs` has, the added ones at the end: a caller that keeps an order sorts them.
struct KeyedMerge {
    QStringList lines;
    QStringList conflicts;                  // keys whose change from elsewhere was kept over this window's
    QList<QPair<QString, QString>> rekeyed; // (key the window gave, key saved) of added entries given another key
    bool changed = false;                   // whether `lines` differs from `theirs`
};
using KeyOf = std::function<QString(const QString& line)>;
using Rekey = std::function<QString(const QString& line, const QStringList& lines)>;
KeyedMerge mergeKeyedLines(const QStringList& base, const QStringList& mine, const QStringList& theirs,
                           const KeyOf& keyOf, const Rekey& rekey = {});

// A window's changes to a list whose lines carry no key (a line is its own identity, compared with `cs`): each
// change replaces the line `from` by `to`, removes `from` (empty `to`) or adds `to` at the end (empty `from`).
// A change applies only where `from` still stands in `theirs` as the window read it; changed or removed elsewhere
// since, the other station's version is kept and `from` listed in `conflicts` (unless `to` already stands there:
// the same change made elsewhere). An added line that already stands is not added twice.
struct LineChange {
    QString from;
    QString to;
};
KeyedMerge applyLineChanges(const QStringList& theirs, const QList<LineChange>& changes,
                            Qt::CaseSensitivity cs = Qt::CaseSensitive);

// The box a window shows after a save that kept another station's changes over its own: the file and the
// entries, in the program's words.
QString keptElsewhereMessage(const QString& file, const QStringList& entries);

}  // namespace platform
