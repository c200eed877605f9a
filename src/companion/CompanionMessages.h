#pragma once

#include "messages/BuiltInMessages.h"
#include "messages/MessageTable.h"
#include "platform/Dialogs.h"
#include "platform/Result.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <span>

namespace companion {

// The companion's own texts: its built-in Italian message file, rewritten at every start, and the language the
// user chose over it. Both follow the main program's message-file format.
inline const QString kMessageFile = QStringLiteral("italiano.vol");
inline const QString kLanguageOverride = QStringLiteral("linguadefvol.txt");

// Every built-in line in ascending number order: messages 1..86 and the control texts 1005..1055, whose label
// names the form, the control path and the property ("Forms.THttpTestForm.Panel1.GetButton.Caption").
std::span<const messages::BuiltInMessage> builtInTexts();

// The whole of italiano.vol as written: comments, message lines, the caption block; Windows-1252, CR LF.
QByteArray builtInMessageFile();
// Writes italiano.vol (a new file renamed over the old one); a link, a FIFO or a file this account may not write at the
// name is refused and left.
platform::Status writeBuiltInMessageFile(const platform::WorkFolder& folder);

// Fills `table` from italiano.vol (lines read in pieces of 999 characters) and then linguadefvol.txt (504).
// Only the argument "DEBUG", in any case, numbers the texts; no unit placeholders are filled. An unreadable
// italiano.vol shows "Impossibile caricare i messaggi" and asks the program to end. `builtIn`, when given, is read in
// place of the folder's italiano.vol (the run's own copy, where that one could not be written).
void loadMessageTable(messages::MessageTable& table, const platform::WorkFolder& folder, platform::Dialogs& dialogs,
                      platform::EndRequest& end, const QString& argument, const QString& builtIn = {});

}  // namespace companion
