/*
 * Writes the built-in messages out as a text file, then reads that file and an override file into
 * the message table. buildMessageTable runs the whole path: it renews the file, falls back on a
 * temporary copy when that fails, and calls loadMessageTable, which clears the table and makes the
 * two passes. Their order counts, since a later pass replaces the texts of an earlier one and the
 * override may only use numbers within the table's size. Failures are shown in dialogs, and a
 * built-in file that cannot be loaded also requests the program's end.
 */
#include "messages/MessageFile.h"

#include "messages/BuiltInMessages.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "shell/RefusedLines.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryFile>

#include <optional>

namespace messages {

namespace {

const char* const kHeader[] = {
    "* File dei messaggi nel programma winvirfree",
    "* Tutti i messaggi nel programma winvirfree sono stati raggruppati in questo file",
    "* per velocizzare la traduzione del programma",
    "* Le righe di commento iniziano con un asterisco",
    "* Il numero prima del messaggio e' il riferimento che il programma ha con il messaggio",
    "* NON VARIARE IL NUMERO",
    "* NON CAMBIARE LE SCRITTE $UNIT$,$U$ NEI MESSAGGI",
};
const char* const kBeforeLineBreaks = "**** Il carattere \\n manda a capo la riga";
const char* const kBeforeWriteTag =
    "******ATTENZIONE LA STRINGA 47 DEVE CORRISPONDERE ALLA SCRITTA SUL BOTTONE Scrivi TAG****";
// The empty entries become blank lines, which load() skips because they have fewer than 3
// characters; the others start with an asterisk and are skipped for that.
const char* const kBeforeCaptions[] = {
    "",       "***** INIZIO MESSAGGI DELLE MASCHERE E DEI BOTTONI", "***** TRADURRE SOLO LA PARTE DOPO IL SIMBOLO DI =",
    "******", "", "", "",
};

constexpr int kFirstCaption = 1000;

// 47 becomes "00047". load() depends on this form: exactly five digits, with the dash at index 5.
QString numbered(int n) { return QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0')); }

}  // namespace

QByteArray builtInMessageFile() {
    QByteArray out;
    auto put = [&out](const QString& line) { out += platform::cp1252::encode(line) + "\r\n"; };
    for (const char* c : kHeader) put(QLatin1String(c));
    for (const BuiltInMessage& m : builtInMessages()) {
        if (m.number == 43) put(QLatin1String(kBeforeLineBreaks));
        if (m.number == 47) put(QLatin1String(kBeforeWriteTag));
        if (m.number == 1001)
            for (const char* c : kBeforeCaptions) put(QLatin1String(c));
        QString line = numbered(m.number) + QLatin1Char('-');
        if (m.label) line += QString::fromUtf16(m.label) + QLatin1Char('=');
        put(line + QString::fromUtf16(m.text));
    }
    return out;
}

// Shows nothing itself: the returned status must be looked at, as buildMessageTable does to choose
// its fallback.
platform::Status writeDefaultMessageFile(const platform::WorkFolder& folder) {
    platform::AtomicFile file(folder.find(kBuiltInFileName));
    file.write(builtInMessageFile());
    return file.commit();
}

QString unwrittenMessageFileText(const platform::Error& unwritten) {
    return QStringLiteral("Impossibile scrivere il file dei messaggi\n") + unwritten.detail;
}

bool isNumberedArgument(const QString& argument) {
    return argument.compare(QLatin1String("DEBUG"), Qt::CaseInsensitive) == 0 ||
           argument.startsWith(QLatin1Char('*'));
}

MessageFileLoader::MessageFileLoader(MessageTable& table, platform::Dialogs& dialogs, const UnitNames& units,
                                     bool numbered)
    : m_table(table), m_dialogs(dialogs), m_units(units), m_numbered(numbered) {}

MessageFileLoader::MessageFileLoader(MessageTable& table, platform::Dialogs& dialogs, Rules rules, bool numbered)
    : m_table(table), m_dialogs(dialogs), m_rules(std::move(rules)), m_numbered(numbered) {}

// Tries the opening first, so that a missing or refused file gives false without load()'s own box;
// loadMessageTable then shows its message.
bool MessageFileLoader::loadBuiltIn(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    platform::TextReader probe;
    if (!probe.open(path, kLargestMessageFile).ok()) return false;
    return load(path, m_rules.builtInName, m_rules.builtInLineLimit, true);
}

// The result is dropped on purpose: without an override, or with a broken one, the built-in texts
// still serve.
void MessageFileLoader::loadOverride(const QString& path) {
    load(path, m_rules.overrideName, m_rules.overrideLineLimit, false);
}

// Lines are read as the original read them: at most `lineLimit` characters at a time, so a longer line arrives
// in pieces. A read error ends the pass with a box naming the file and the system's reason (false then): the texts
// after it stay as the pass before gave them.
bool MessageFileLoader::load(const QString& path, const QString& fileName, int lineLimit, bool extend) {
    platform::TextReader reader;
    // A missing file leaves the texts as they are; one there that is refused (a link, not a regular file, past the
    // bound of a message file) or cannot be opened is told with its reason (the language would otherwise stay
    // Italian without a word).
    if (const auto opened = reader.open(path, kLargestMessageFile); !opened.ok()) {
        if (opened.fault() != platform::Fault::FileMissing) m_dialogs.showMessage(platform::unreadMessage(opened.error()));
        return false;
    }
    const QString formatMessage = QStringLiteral("Errore nel formato del file %1:").arg(fileName);
    // A box for each of the first malformed pieces, then one with the count of the others: a file of bad lines
    // asks no click for each.
    qsizetype malformed = 0;
    while (!reader.atEnd()) {
        const QString read = reader.readLineLimited(lineLimit);
        // Pieces keep their line end, so a blank line is not empty here. An empty piece means that
        // nothing more could be read; the status after the loop tells an error from the file's
        // end.
        if (read.isEmpty()) break;
        if (read.startsWith(QLatin1Char('*')) || read.size() < 3) continue;
        // Five digits, the dash and one character more, which may be the line end: "00047-" with
        // its line end is a valid empty text, but as a last line without one it counts as
        // malformed.
        bool isNumber = read.size() >= 7 && read[5] == QLatin1Char('-');
        int n = -1;
        if (isNumber) {
            // Checked digit by digit because toInt() alone would also take a sign or blanks, such
            // as "  +47".
            for (int i = 0; i < 5; ++i) isNumber = isNumber && read[i] >= QLatin1Char('0') && read[i] <= QLatin1Char('9');
            if (isNumber) n = read.left(5).toInt();
        }
        if (!isNumber) {
            if (++malformed <= shell::RefusedLines::kShown) m_dialogs.showMessage(formatMessage + read);
            continue;
        }
        QString line = read;
        // Only a line end is cut: a last line without one keeps all of its text.
        if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
        if (line.endsWith(QLatin1Char('\t'))) line.chop(1);
        // Two characters replace two, a backslash and "n" giving way to a blank and a line break,
        // so the length stays the same and the search can go on at at + 2.
        for (qsizetype at = line.indexOf(QLatin1String("\\n")); at >= 0;
             at = line.indexOf(QLatin1String("\\n"), at + 2))
            line.replace(at, 2, QStringLiteral(" \n"));
        // "01001-Nota=Esci" becomes "01001-Esci". Only the first "=" divides, so the text may hold
        // others; a caption line without one is skipped with no box. The six leading characters
        // stay because the steps below count on them.
        if (n >= kFirstCaption) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0) continue;
            line = line.left(6) + line.mid(eq + 1);
        }
        // Lets an override replace texts but not add numbers past the table's end.
        if (!extend && n >= m_table.size()) continue;
        if (m_rules.unitPlaceholders) fillUnitPlaceholders(line, m_units);
        // The brackets overwrite the first digit and the dash: "00047-Testo" is stored as
        // "[0047]Testo", and as "Testo" when numbers are not wanted.
        if (m_numbered) {
            line[0] = QLatin1Char('[');
            line[5] = QLatin1Char(']');
        } else {
            line = line.mid(6);
        }
        m_table.set(n, line);
    }
    if (malformed > shell::RefusedLines::kShown)
        m_dialogs.showMessage(QStringLiteral("%1 altre %2 righe, non mostrate una per una")
                                  .arg(formatMessage)
                                  .arg(malformed - shell::RefusedLines::kShown));
    if (const auto& read = reader.status(); !read.ok()) {
        m_dialogs.showMessage(platform::unreadMessage(read.error()));
        return false;
    }
    return true;
}

// Leaves m_path empty on any failure, which is the only sign the caller gets. Automatic removal is
// switched off because the QTemporaryFile ends with this constructor, while the file must last
// until the destructor deletes it.
OwnMessageCopy::OwnMessageCopy(const QByteArray& bytes) {
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/wvf-messaggi-XXXXXX"));
    copy.setAutoRemove(false);
    if (!copy.open()) return;
    // The flush belongs to the test: buffered bytes can still fail to reach the disk after write()
    // has accepted them all.
    const bool written = copy.write(bytes) == bytes.size() && copy.flush();
    copy.close();
    if (written) m_path = copy.fileName();
    else QFile::remove(copy.fileName());
}

OwnMessageCopy::~OwnMessageCopy() {
    if (!m_path.isEmpty()) QFile::remove(m_path);
}

void loadMessageTable(MessageTable& table, const platform::WorkFolder& folder, platform::Dialogs& dialogs,
                      platform::EndRequest& end, const QString& argument, const UnitNames& units) {
    loadMessageTable(table, folder.find(kBuiltInFileName), folder, dialogs, end, argument, units);
}

void loadMessageTable(MessageTable& table, const QString& builtIn, const platform::WorkFolder& folder,
                      platform::Dialogs& dialogs, platform::EndRequest& end, const QString& argument,
                      const UnitNames& units) {
    // Cleared before both passes, so no text of an earlier load stays under a number that the
    // files no longer have.
    table.clear();
    MessageFileLoader loader(table, dialogs, units, isNumberedArgument(argument));
    if (!loader.loadBuiltIn(builtIn)) {
        dialogs.showMessage(QStringLiteral("Impossibile caricare i messaggi"));
        end.request();
    }
    loader.loadOverride(folder.find(kOverrideFileName));
}

void buildMessageTable(MessageTable& table, const shell::Services& services, const UnitNames& units) {
    // Declared out here so that the temporary file outlives the block that creates it:
    // loadMessageTable reads it at the end, and it is deleted on return.
    std::optional<OwnMessageCopy> own;
    QString builtIn = services.folder.find(kBuiltInFileName);
    if (const auto written = writeDefaultMessageFile(services.folder); !written.ok()) {
        services.dialogs.showMessage(unwrittenMessageFileText(written.error()));
        own.emplace(builtInMessageFile());
        // With no temporary copy either, the end is requested but builtIn still names the work
        // folder's file, so a file already there is still tried for the texts.
        if (own->path().isEmpty()) services.end.request();
        else builtIn = own->path();
    }
    loadMessageTable(table, builtIn, services.folder, services.dialogs, services.end, services.programArgument, units);
}

}  // namespace messages
