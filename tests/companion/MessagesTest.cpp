// The companion's built-in message file and its loader: the file as written, the table as loaded from it and
// from a language override, the numbered form, and the damaged lines.
#include "companion/CompanionMessages.h"

#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using companion::loadMessageTable;
using messages::MessageTable;

namespace {

// Each instance has its own folder, recorded dialogs, end flag and table, so a test that loads
// twice takes a second instance to keep the first load's texts and boxes out of the second.
struct Loaded {
    support::TestServices ts;
    MessageTable table;
    // Reads whatever the folder holds at the time of the call, so the message files must be
    // written first.
    void load(const QString& argument = {}) {
        loadMessageTable(table, ts.tmp.folder(), ts.dialogs, ts.end, argument);
    }
};

}  // namespace

TEST(CompanionMessages, BuiltInFileIsWrittenByteForByte) {
    const QByteArray file = companion::builtInMessageFile();
    // Splitting at the line feed alone leaves the carriage return on each piece, which is why the
    // line compared below ends in \r.
    const QList<QByteArray> lines = file.split('\n');
    EXPECT_TRUE(file.startsWith("* File dei messaggi nel programma VirOnLine\r\n"));
    EXPECT_EQ(lines.at(6), "00001-LCID=1040\r");
    EXPECT_TRUE(file.contains("\r\n00010-Attenzione!!! Il programma VirOnLine.exe deve essere eseguito nella cartella "
                              "del programma WinVirFree!\r\n00018-Errore - Scarico dati annullato\r\n"));
    // The leading line feed ties the number to a line start: for n = 11 the search is for
    // "\n00011-", so the same digits inside a text would not count.
    for (int n = 11; n <= 17; ++n) EXPECT_FALSE(file.contains(QStringLiteral("\n%1-").arg(n, 5, 10, QLatin1Char('0')).toLatin1()));
    EXPECT_TRUE(file.contains("\r\n00061-\r\n00062-DISAB.AUTIS. \r\n"));  // trailing blanks belong to the text
    // "è" in Windows-1252, and "\n" kept as the two characters of the file format.
    EXPECT_TRUE(file.contains("00058-Il contenuto della finestra \xE8 stato copiato nella clipboard\\nPer copiarla"));
    EXPECT_TRUE(file.contains("\r\n00086-Il totalizzatore dell'vireo si e' azzerato!!!\\nDovesse ripetersi questo "
                              "messaggio occorre chiamare l'assistenza\r\n\r\n***** INIZIO MESSAGGI DELLE MASCHERE E DEI "
                              "BOTTONI\r\n***** TRADURRE SOLO LA PARTE DOPO IL SIMBOLO DI =\r\n******\r\n\r\n\r\n\r\n"
                              "01005-Forms.THttpTestForm.Label27.Caption=Giacenza calcolata\r\n"));
    EXPECT_TRUE(file.endsWith(
        "\r\n01055-Forms.THttpTestForm.PanelInserimento.BitBtnRiabilitaAutista.Caption=Riabilita Autista\r\n"));

    // The file on disk must equal the bytes in memory, so any conversion of line ends or of the
    // Windows-1252 letters while writing fails here.
    support::TestServices ts;
    ASSERT_TRUE(companion::writeBuiltInMessageFile(ts.tmp.folder()).ok());
    EXPECT_EQ(ts.tmp.read("italiano.vol"), file);
}

TEST(CompanionMessages, LoadsTheBuiltInTextsWithoutAnyBox) {
    Loaded l;
    ASSERT_TRUE(companion::writeBuiltInMessageFile(l.ts.tmp.folder()).ok());
    l.load();
    EXPECT_TRUE(l.ts.dialogs.texts().isEmpty()) << l.ts.dialogs.texts().join("|").toStdString();
    // The text of number 1 keeps its "=", whereas 1005 below loses everything up to it: only the
    // form captions carry a name to cut off.
    EXPECT_EQ(l.table.text(1), "LCID=1040");
    EXPECT_EQ(l.table.text(3), "attendere la ricezione dei dati...");
    EXPECT_EQ(l.table.text(61), "");
    EXPECT_EQ(l.table.text(62), "DISAB.AUTIS. ");
    // A line break keeps the text's length: blank and line feed.
    EXPECT_EQ(l.table.text(60), "Il file del linguaggio e' stato aggiornato.  \nRiavviare il programma.");
    EXPECT_EQ(l.table.text(1005), "Giacenza calcolata");
    // Numbers the file skips read as empty texts. The assertion is fatal, so a shifted table
    // reports one number instead of hundreds.
    for (int n = 87; n < 1005; ++n) ASSERT_EQ(l.table.text(n), "") << n;
    EXPECT_EQ(l.table.text(1055), "Riabilita Autista");
    // The size is the highest number loaded plus one: 1055 + 1.
    EXPECT_EQ(l.table.size(), 1056);

    Loaded debug;
    ASSERT_TRUE(companion::writeBuiltInMessageFile(debug.ts.tmp.folder()).ok());
    // The argument is matched in lower case too. The number goes in front of the text once the
    // caption's name is cut off, with four digits where the file has five.
    debug.load("debug");
    EXPECT_EQ(debug.table.text(2), "[0002]Acquisizioni dati. Codice macchina:");
    EXPECT_EQ(debug.table.text(1005), "[1005]Giacenza calcolata");
    // Only DEBUG numbers the texts here; the main program's "*" argument does not.
    Loaded star;
    ASSERT_TRUE(companion::writeBuiltInMessageFile(star.ts.tmp.folder()).ok());
    star.load("*x");
    EXPECT_EQ(star.table.text(2), "Acquisizioni dati. Codice macchina:");
}

TEST(CompanionMessages, LinesAsTheLoaderReadsThem) {
    Loaded l;
    l.ts.tmp.write("italiano.vol",
                   "* commento\n"
                   "00003-attendere\t\n"
                   "00004-con \\n a capo\n"
                   "0005-corto\n"
                   "00x06-lettera\n"
                   "01007-Forms.THttpTestForm.Label1.Caption\n"
                   "01008-Forms.THttpTestForm.Label1.Caption=Testo=con uguale\n"
                   "00009-ultima");
    // The override is read after the built-in file, so its 00003 and 00004 replace the texts
    // above.
    l.ts.tmp.write("linguadefvol.txt",
                   "12-ab\n"
                   "00004-override\n"
                   "09999-oltre la tabella\n"
                   "00003-dopo\n");
    l.load();
    EXPECT_EQ(l.table.text(3), "dopo");
    EXPECT_EQ(l.table.text(4), "override");
    EXPECT_EQ(l.table.text(7), "");
    // A caption line without "=" gives an empty text and no box.
    EXPECT_EQ(l.table.text(1007), "");
    // The name ends at the first "=", and later ones belong to the text.
    EXPECT_EQ(l.table.text(1008), "Testo=con uguale");
    // Only a real line end is cut: the last line keeps its last character.
    EXPECT_EQ(l.table.text(9), "ultima");
    // 1008 + 1: the override's 09999 is dropped without a box and does not enlarge the table.
    EXPECT_EQ(l.table.size(), 1009);
    // One box per damaged line, in reading order; loading goes on after each, and the program is
    // not asked to end.
    EXPECT_EQ(l.ts.dialogs.texts(), QStringList({"Errore nel formato del file italiano.vol:0005-corto\n",
                                                 "Errore nel formato del file italiano.vol:00x06-lettera\n",
                                                 "Errore nel formato del file linguadefvol.txt:12-ab\n"}));
    EXPECT_FALSE(l.ts.end.requested());
}

TEST(CompanionMessages, MissingBuiltInFileEndsTheProgram) {
    Loaded l;
    l.ts.tmp.write("linguadefvol.txt", "00003-dopo\n");
    l.load();
    EXPECT_EQ(l.ts.dialogs.texts(), QStringList({"Impossibile caricare i messaggi"}));
    EXPECT_TRUE(l.ts.end.requested());
    // The override alone fills nothing, although its line is well formed.
    EXPECT_EQ(l.table.size(), 0);
}
