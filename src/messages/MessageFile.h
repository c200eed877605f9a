#pragma once

#include "messages/MessageTable.h"
#include "messages/Units.h"
#include "platform/Dialogs.h"
#include "platform/Result.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"
#include "shell/Services.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace messages {

// The built-in Italian message file, rewritten at every start, and the user's chosen language over it.
inline const QString kBuiltInFileName = QStringLiteral("italiano.lin");
inline const QString kOverrideFileName = QStringLiteral("linguadef.txt");
// The most a language file holds (a message file of either program, read whole when it is chosen): a line of at most
// 999 characters for each of some two thousand message numbers.
inline constexpr qint64 kLargestMessageFile = 2 << 20;

// The whole of italiano.lin as written: comments, the built-in lines in number order, Windows-1252, CR LF.
QByteArray builtInMessageFile();
// Writes italiano.lin in the working folder (a new file renamed over the old one).
platform::Status writeDefaultMessageFile(const platform::WorkFolder& folder);
// What a start tells when it cannot write its message file (italiano.lin, italiano.vol): the file and the system's
// reason under "Impossibile scrivere il file dei messaggi".
QString unwrittenMessageFileText(const platform::Error& unwritten);

// An argument "DEBUG" in any case, or any argument beginning with "*", numbers every text: "[0002]Errore...".
bool isNumberedArgument(const QString& argument);

// Reads message files into a table. Lines: "*" comment, shorter than 3 characters (line end included) blank,
// "NNNNN-text" message, "NNNNN-label=text" caption (1000 and above, only the text after the first "=" counts).
// In a text "\n" (backslash, n) is a line break, kept at two characters as a blank and a line feed; one TAB
// before the line end is dropped. A malformed line is skipped; the first five show a box each naming the file and
// the line, the others one box with their count. A file past kLargestMessageFile is refused unread, told once.
class MessageFileLoader {
public:
    // What tells one program's message files from another's: the names shown in the format-error box, the
    // length of the pieces a long line is read in, and whether unit placeholders are filled.
    struct Rules {
        QString builtInName = kBuiltInFileName;
        QString overrideName = kOverrideFileName;
        int builtInLineLimit = 504;
        int overrideLineLimit = 504;
        bool unitPlaceholders = true;
    };

    MessageFileLoader(MessageTable& table, platform::Dialogs& dialogs, const UnitNames& units, bool numbered);
    MessageFileLoader(MessageTable& table, platform::Dialogs& dialogs, Rules rules, bool numbered);

    // First pass: the table grows to hold every number the file has. False when the file cannot be opened or
    // read to its end (a read error is told in a box with the file and the system's reason).
    bool loadBuiltIn(const QString& path);
    // Second pass: replaces the entries the file has and leaves the others; a missing file changes nothing.
    // A number beyond the table has no entry to replace and is ignored. A read error is told in a box; the
    // texts after it stay Italian.
    void loadOverride(const QString& path);

private:
    bool load(const QString& path, const QString& fileName, int lineLimit, bool extend);
    MessageTable& m_table;
    platform::Dialogs& m_dialogs;
    UnitNames m_units;
    Rules m_rules;
    bool m_numbered;
};

// The built-in texts where the folder's message file could not be written (a link, a FIFO, another account's file at
// its name): a copy of `bytes` of this run's own outside the folder (private to it, gone with it), so the run goes on
// with its own texts and never with what another put at the name. Empty when no copy could be made.
class OwnMessageCopy {
public:
    explicit OwnMessageCopy(const QByteArray& bytes);
    ~OwnMessageCopy();
    OwnMessageCopy(const OwnMessageCopy&) = delete;
    OwnMessageCopy& operator=(const OwnMessageCopy&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Fills `table` from italiano.lin and then linguadef.txt in the working folder. An unreadable italiano.lin shows
// "Impossibile caricare i messaggi" and asks the program to end; the override pass still runs.
void loadMessageTable(MessageTable& table, const platform::WorkFolder& folder, platform::Dialogs& dialogs,
                      platform::EndRequest& end, const QString& argument, const UnitNames& units);
// The same from `builtIn` in place of the folder's italiano.lin.
void loadMessageTable(MessageTable& table, const QString& builtIn, const platform::WorkFolder& folder,
                      platform::Dialogs& dialogs, platform::EndRequest& end, const QString& argument,
                      const UnitNames& units);

// The start-up step: writes italiano.lin, then loads the table with the program argument. A file that may not be
// written (a link, a FIFO, another account's file at the name) is told with `unwrittenMessageFileText` and left as it
// stands, and the table comes from the program's own copy (`OwnMessageCopy`); only when none can be made does the
// program end.
void buildMessageTable(MessageTable& table, const shell::Services& services, const UnitNames& units);

}  // namespace messages
