#pragma once

#include "platform/Result.h"
#include "shell/Services.h"

#include <QtCore/QString>

namespace shell {

// The job of a run started with no user at the window, as a scheduler starts it, upper-cased; empty for a run
// with a user. The main program's TELEFONA, SCARICO, SONDE and NOFORM and the companion's SCARICO are whole
// words; the companion's AGGDATA and COMANDO are the argument's first seven characters ("AGGDATA2" runs AGGDATA).
// The two programs give no word two meanings, so one rule serves both: the one the modes are chosen by.
QString unattendedMode(const QString& argument);
bool unattendedRun(const Services& services);

// A notice of the program's own (a file that could not be read or written, a change an earlier run left): a box,
// which in a run that nobody attends the program's `BoxGuard` turns into a line of the event log and a notice of
// the notices file, for the next start with a user to show.
void tell(const Services& services, const QString& text, const QString& caption = {},
          platform::Dialogs::Icon icon = platform::Dialogs::NoIcon);

// A box of the program's documented behaviour on what a service answered or failed to answer (or on what a run
// driven by it met). With a user at the window it shows; a run that nobody attends must end by itself whatever the
// service does, so there it is only logged.
void showOrLog(const Services& services, const QString& text, const QString& caption = {},
               platform::Dialogs::Icon icon = platform::Dialogs::NoIcon);

// A file that could not be read, written or put in place: the system's reason logged, and told with the file (by
// `tell`). Nothing when `done` is a success.
void tellFileFailure(const Services& services, const platform::Status& done);

// The file failures of one operation that go on past them (files beside its records): the first is told once, when
// the operation ends, the others only logged, so a folder that takes no writes gives one notice, not one per record.
class FileFailures {
public:
    void note(const Services& services, const platform::Status& done);
    // Tells the first failure noted since the last call, if any.
    void tellFirst(const Services& services);

private:
    platform::Status m_first = platform::success();
};

// Appends `text` to the notices file as the next notice, numbered and stamped with the date, time and the run's
// argument (the `BoxGuard` of a run that nobody attends leaves every box here). A text longer than
// `kNoticeLimit` characters or `kNoticeLines` lines is cut there. The notices file may be held by any account of
// the group: the notice is left only when its lock comes within `platform::kLockWaitMs`, else the event log says so. A file that cannot take it is logged.
platform::Status leaveNotice(const Services& services, const QString& text);

// At a start with a user at the window: what unattended runs left in the notices file, in one box. The file is
// taken away first (renamed to a name of its own), so a notice that a run appends while the box is open starts a
// new file, shown at the next start; once the box is closed the taken file goes. Only the file's last
// `kShownNotices` bytes are read, whatever its size: the box says how many notices came before them (they are in
// the event log). Nothing in an unattended run.
void showLeftNotices(const Services& services);

// The notices file of the working folder, shared by both programs.
inline constexpr const char* kLeftNoticesFile = "avvisi.txt";
inline constexpr int kNoticeLimit = 4096;            // characters of one notice
inline constexpr int kNoticeLines = 100;             // lines of one notice
inline constexpr qint64 kShownNotices = 16 * 1024;  // bytes of the file shown at a start

}  // namespace shell
