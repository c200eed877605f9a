// The tank window's calibration-table button in the whole program: listing a tank's table, importing one from a
// foreign text file, keeping or deleting it.
#include "platform/AppendFile.h"
#include "tanks/TFormCisterne.h"
#include "tanks/TableImport.h"

#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Dialogs = platform::Dialogs;
using Shown = support::ScriptedDialogs::Shown;

struct Window {
    support::RunningProgram p;

    Window() {
        p.start("fluvexCM=1234\r\n");  // a cloud-box edition with an online machine code: no probe view
        p.ctx.state().editionName = "ZUBOX";
    }
    TFormCisterne& window() { return *p.ctx.windows().formCisterne; }
    template <class W = QWidget>
    W* control(const char* name) { return support::control<W>(window(), name); }
    void openAt(int tank) {
        window().show();
        control<QComboBox>("ComboBoxNumCisterne")->setCurrentIndex(tank - 1);
        p.t.dialogs.clear();
    }
    void clickTable() { control<QPushButton>("BitBtnTabellaTaratura")->click(); }
    QStringList memo() { return control<QTextEdit>("Memo")->toPlainText().split('\n'); }
    // The message boxes shown, "text|caption", without the file boxes.
    QStringList boxes() {
        QStringList out;
        for (const auto& s : p.t.dialogs.shown())
            if (s.kind == Shown::Message) out.append(s.caption.isEmpty() ? s.text : s.text + '|' + s.caption);
        return out;
    }
};

const QString kDashes(41, '-');

QStringList header(int tank) {
    return {kDashes, "Tabella di taratura della cisterna n." + QString::number(tank), kDashes, "Cm, Litri "};  // the unit name keeps its blank
}

QStringList listing(int upTo, int (*litres)(int)) {
    QStringList out;
    for (int l = 0; l <= upTo; ++l) out.append(QString::asprintf("%03d,%05d", l, litres(l)));
    return out;
}

}  // namespace

TEST(CalibrationFile, ATanksTableIsListedAndKept) {
    Window w;
    w.p.t.tmp.write("tabella07.txt", "000,00000\r\n010,00500\r\n020,01100\r\n");
    w.openAt(7);
    EXPECT_TRUE(w.control<QPushButton>("BitBtnTabellaTaratura")->isVisible());
    w.p.t.dialogs.answer(Dialogs::Ok);
    w.clickTable();
    EXPECT_EQ(w.memo(), header(7) + listing(20, [](int l) { return l <= 10 ? l * 50 : 500 + (l - 10) * 60; }));
    EXPECT_EQ(w.boxes(), QStringList{"Vuoi mantenere questa tabella?|Conferma Tabella"});
    EXPECT_TRUE(w.p.t.tmp.exists("tabella07.txt"));
}

TEST(CalibrationFile, AMissingTableIsImportedDroppingBadLinesThenDeleted) {
    Window w;
    w.p.t.tmp.write("export.csv", "\"Livello\";\"Litri\"\r\n0;0\r\n10;500,5\r\n20;1100.9\r\n");
    w.openAt(12);
    w.p.t.dialogs.answer(Dialogs::Ok);  // "Nessuna tabella trovata."
    w.p.t.dialogs.answer(Dialogs::Ok);  // load one
    w.p.t.dialogs.chooseFile(w.p.t.tmp.file("export.csv"));
    w.p.t.dialogs.answer(Dialogs::Ok);  // the two bad lines
    w.p.t.dialogs.answer(Dialogs::Ok);
    w.p.t.dialogs.answer(Dialogs::Cancel);  // do not keep it
    w.p.t.dialogs.answer(Dialogs::Ok);      // delete it
    w.p.t.dialogs.answer(Dialogs::Ok);
    w.clickTable();
    EXPECT_EQ(w.boxes(), (QStringList{"Nessuna tabella trovata.",
                                      "Vuoi caricare la tabella di taratura?|Caricamento Tabella",
                                      "Errore nel formato della riga:\"Livello\";\"Litri\"",
                                      "Errore nel formato della riga:10;500,5",
                                      "Vuoi mantenere questa tabella?|Conferma Tabella",
                                      "Vuoi ELIMINARE questa tabella?|Eliminazione Tabella", "Tabella Eliminata!"}));
    EXPECT_EQ(w.memo(), QStringList{"Caricamento Tabella" + w.p.t.tmp.file("export.csv")} +
                            listing(20, [](int l) { return l * 55; }) + QStringList{"Tabella Eliminata!"});
    EXPECT_FALSE(w.p.t.tmp.exists("tabella12.txt"));
}

TEST(CalibrationFile, ImportOutcomes) {
    struct Case {
        const char* name;
        QByteArray tableBefore;  // tabella03.txt; empty: none
        bool acceptOffer;
        bool pick;               // source.txt is chosen (it exists when `source` is not empty)
        QByteArray source;
        QStringList boxes;       // "<picked>" stands for the chosen file's path
        bool memoReplaced;       // the import's line replaces the header
        QStringList listed;
        QByteArray tableAfter;
    };
    const QString load = "Vuoi caricare la tabella di taratura?|Caricamento Tabella";
    const Case cases[] = {
        {"bad content, the offer declined: nothing listed", "0,0\r\n5,50\r\n305,900\r\n", false, false, {},
         {"Errore nel formato della tabella.", load}, false, {}, "0,0\r\n5,50\r\n305,900\r\n"},
        {"bad content replaced by a good import: no keep question", "0,0\r\n5,50\r\n305,900\r\n", true, true,
         "0\t0\r\n2\t20.4\r\n", {"Errore nel formato della tabella.", load}, true,
         {"000,00000", "001,00010", "002,00020"}, "0,0\r\n2,20\r\n"},
        {"the file box cancelled", "", true, false, "", {"Nessuna tabella trovata.", load}, false, {}, ""},
        {"a picked file that cannot be opened", "", true, true, "",
         {"Nessuna tabella trovata.", load, "<picked> non trovato!"}, false, {}, ""},
        {"an import whose table is bad", "", true, true, "0;0\r\n5;50\r\n305;900\r\n",
         {"Nessuna tabella trovata.", load, "Errore nel formato della tabella."}, true, {},
         "0,0\r\n5,50\r\n305,900\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        const QString source = w.p.t.tmp.file("source.txt");
        if (!c.tableBefore.isEmpty()) w.p.t.tmp.write("tabella03.txt", c.tableBefore);
        if (!c.source.isEmpty()) w.p.t.tmp.write("source.txt", c.source);
        w.openAt(3);
        w.p.t.dialogs.answer(Dialogs::Ok);
        w.p.t.dialogs.answer(c.acceptOffer ? Dialogs::Ok : Dialogs::Cancel);
        if (c.pick) w.p.t.dialogs.chooseFile(source);
        else if (c.acceptOffer) w.p.t.dialogs.cancel();
        w.clickTable();
        QStringList boxes = c.boxes;
        boxes.replaceInStrings("<picked>", source);
        EXPECT_EQ(w.boxes(), boxes);
        EXPECT_EQ(w.memo(), (c.memoReplaced ? QStringList{"Caricamento Tabella" + source} : header(3)) + c.listed);
        EXPECT_EQ(w.p.t.tmp.exists("tabella03.txt") ? w.p.t.tmp.read("tabella03.txt") : QByteArray(), c.tableAfter);
    }
}

// A link another member put at the tank's table name is neither read nor replaced by an import: the failure to save
// names the file and the reason, and the file the link names keeps its bytes.
TEST(CalibrationFile, AnImportOverALinkAtTheTablesNameIsToldAndLeavesIt) {
    Window w;
    w.p.t.tmp.write("precious.txt", "keep me");
    ASSERT_TRUE(QFile::link(w.p.t.tmp.file("precious.txt"), w.p.t.tmp.file("tabella03.txt")));
    w.p.t.tmp.write("source.txt", "0;0\r\n2;20\r\n");
    w.openAt(3);
    w.p.t.dialogs.answer(Dialogs::Ok);  // the table that cannot be read
    w.p.t.dialogs.answer(Dialogs::Ok);  // load one
    w.p.t.dialogs.chooseFile(w.p.t.tmp.file("source.txt"));
    w.clickTable();
    const QStringList boxes = w.boxes();
    ASSERT_EQ(boxes.size(), 3) << qPrintable(boxes.join('\n'));
    EXPECT_EQ(boxes[2], "Fallimento nel salvataggio della tabella\n" + w.p.t.tmp.file("tabella03.txt") + ": " +
                            QString::fromUtf8(platform::kSymbolicLinkRefused));
    EXPECT_EQ(w.p.t.tmp.read("precious.txt"), "keep me");
    EXPECT_EQ(QFileInfo(w.p.t.tmp.file("tabella03.txt")).symLinkTarget(), w.p.t.tmp.file("precious.txt"));
}

// A source larger than any table (a sparse 2 GiB file) is refused unread, told once with its length and the bound;
// the tank keeps no table and the window goes on.
TEST(CalibrationFile, ASourcePastItsBoundIsToldOnceAndNotRead) {
    constexpr qint64 kPlanted = qint64(2) << 30;
    Window w;
    w.p.t.tmp.write("export.csv", "");
    ASSERT_EQ(::truncate(QFile::encodeName(w.p.t.tmp.file("export.csv")).constData(), off_t(kPlanted)), 0);
    w.openAt(3);
    w.p.t.dialogs.answer(Dialogs::Ok);  // "Nessuna tabella trovata."
    w.p.t.dialogs.answer(Dialogs::Ok);  // load one
    w.p.t.dialogs.chooseFile(w.p.t.tmp.file("export.csv"));
    w.clickTable();
    const QString refusal = QString("Impossibile leggere %1: file troppo grande (%2 byte, al massimo %3), non letto")
                                .arg(w.p.t.tmp.file("export.csv"))
                                .arg(kPlanted)
                                .arg(tanks::tableImport::kLargestSource);
    EXPECT_EQ(w.boxes(), (QStringList{"Nessuna tabella trovata.", "Vuoi caricare la tabella di taratura?|Caricamento Tabella",
                                      refusal}));
    EXPECT_FALSE(w.p.t.tmp.exists("tabella03.txt"));
    EXPECT_TRUE(w.window().isVisible());
}

// Every box stands over the memo it speaks of: the heading before the missing table is told, the table before the
// question whether to keep or delete it, the import's name before its bad lines.
TEST(CalibrationFile, EachBoxIsShownOverWhatItSpeaksOf) {
    struct Case {
        const char* name;
        QByteArray table;   // tabella03.txt; empty: none
        QByteArray source;  // source.txt, picked when the offer is taken; empty: the offer is declined
        QList<QPair<QString, QStringList>> boxes;  // each message box and the memo behind it
    };
    const QStringList head = header(3);
    const QStringList rows = {"000,00000", "001,00010", "002,00020"};
    const QStringList picked = {"Caricamento Tabella<picked>"};
    const Case cases[] = {
        {"a table, neither kept nor deleted", "0,0\r\n2,20\r\n", {},
         {{"Vuoi mantenere questa tabella?", head + rows}, {"Vuoi ELIMINARE questa tabella?", head + rows}}},
        {"no table, no import", {}, {},
         {{"Nessuna tabella trovata.", head}, {"Vuoi caricare la tabella di taratura?", head}}},
        {"an import with a bad line", {}, "0;0\r\n1;2;3\r\n2;20\r\n",
         {{"Nessuna tabella trovata.", head},
          {"Vuoi caricare la tabella di taratura?", head},
          {"Errore nel formato della riga:1;2;3", picked},
          {"Vuoi mantenere questa tabella?", picked + rows},
          {"Vuoi ELIMINARE questa tabella?", picked + rows}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w;
        const QString source = w.p.t.tmp.file("source.txt");
        if (!c.table.isEmpty()) w.p.t.tmp.write("tabella03.txt", c.table);
        w.openAt(3);
        if (!c.source.isEmpty()) {
            w.p.t.tmp.write("source.txt", c.source);
            w.p.t.dialogs.answer(Dialogs::Ok);  // the missing table told
            w.p.t.dialogs.answer(Dialogs::Ok);  // load one
            w.p.t.dialogs.chooseFile(source);
        }
        // Every later box is cancelled: the table neither kept nor deleted, the offer declined.
        const bool toldMissing = c.table.isEmpty() && c.source.isEmpty();
        for (int i = 0; i < 4; ++i) w.p.t.dialogs.answer(toldMissing && i == 0 ? Dialogs::Ok : Dialogs::Cancel);
        QList<QStringList> behind;
        for (int i = 0; i < 8; ++i) w.p.t.dialogs.onNextBox([&] { behind.append(w.memo()); });
        w.clickTable();
        QList<QPair<QString, QStringList>> seen;
        for (int i = 0; i < w.p.t.dialogs.shown().size() && i < behind.size(); ++i) {
            const Shown& box = w.p.t.dialogs.shown()[i];
            if (box.kind == Shown::Message) seen.append({box.text, behind[i]});
        }
        QList<QPair<QString, QStringList>> expected = c.boxes;
        for (auto& [text, memo] : expected) memo.replaceInStrings("<picked>", source);
        EXPECT_EQ(seen, expected);
    }
}
