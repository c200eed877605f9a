#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace support {

// A kill in the middle of an operation, as a power cut or a killed process would leave it: `operation` runs in a
// child process that is killed (SIGKILL, nothing flushed or undone) just before its n-th change of a file of
// `folder` (n from 1): a write, a sync to the disk, a rename, a new name (link), a truncation or a removal. The
// parent then sees the folder as the kill left it. The child is a fork, so the process must have no other thread
// at the call (a lock held by another thread would stay held in the child): a call from a threaded process, or a
// child that neither ends nor is killed in time, fails the test with a message and counts as Broken.
enum class CrashRun {
    Killed,    // the kill came
    Finished,  // the operation ended before its n-th change: a sweep over n has seen every point
    Broken,    // the child ended otherwise (a crash of its own, a failed check): a fault of the test or the code
};
// Files named in `notCounted` (a log the checks do not read, say) change without counting.
CrashRun runKilledAt(const QString& folder, int n, const std::function<void()>& operation,
                     const QStringList& notCounted = {});

// How many changes `operation` makes to the files of `folder`, counted as runKilledAt counts them, in this process
// and without a kill: a sweep checks against it that its killed runs met every point of an undisturbed run.
int countChanges(const QString& folder, const std::function<void()>& operation, const QStringList& notCounted = {});

// Only for the caught C library calls: counts a change of `path` (or of the open file `fd` when path is null) and
// kills the process at the armed one.
namespace detail {
void crashStepPath(const char* path);
void crashStepFd(int fd);
// The same for `name` relative to the open folder `dir` (or the current one).
void crashStepAt(int dir, const char* name);
}  // namespace detail

}  // namespace support
