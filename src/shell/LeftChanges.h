#pragma once

#include "shell/Services.h"

namespace shell {

// At start, before any data file is read: the changes of data files that an earlier run was killed in the middle
// of are undone or finished (see platform::ChangeJournal), each one written in the event log; the user is told
// of a change whose end cannot be known for sure, of a file that could not be put right and of a journal refused
// (in an unattended run at its next start with a user, see tell), all in one box of bounded size. Then the new
// versions that killed runs left are removed, each one logged.
// The start step takes the folder's writer lock without waiting for it (see platform::WriterLock): its first hold
// ends them. When another run holds it, that run ended them when it took it, and the start goes on. Also told: a
// change left in place for a run that can end it whole (each file and reason: no change runs until then), a journal
// set aside as out of date (out of sight while later changes ran), and once a run, this account's journals going
// without proof (the secret's file and reason).
void endLeftChanges(const Services& services);
// Tells what the writer lock's first holds ended since the last telling (logged and told as above).
void tellEndedLeftChanges(const Services& services);

// Logs the new versions that killed runs left and a start removed (`names`, each after `where`): each one, up to a
// bound, then how many more. Any account of the group can make names: a control character in one shows as "?", so
// a name never starts a log line of its own.
void logRemovedVersions(const EventLog& log, const QString& where, const QStringList& names);

}  // namespace shell
