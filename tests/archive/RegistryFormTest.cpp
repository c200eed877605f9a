// The registry editor and the list editor driven through their controls, over real files.
#include "RegistryFixture.h"

#include "FieldInput.h"
#include "FileFault.h"
#include "LineEnds.h"
#include "Printing.h"

#include <QtCore/QDir>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

using support::registryLine;

namespace {

void clickCell(QTableWidget& grid, int row, int column) {
    const QRect r = grid.visualRect(grid.model()->index(row, column));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
}

// Starts editing a cell as a double click or F2 would; the line editor when the cell is typed into.
QLineEdit* editCell(QTableWidget& grid, int row, int column) {
    grid.setCurrentCell(row, column);
    grid.edit(grid.currentIndex());
    return grid.viewport()->findChild<QLineEdit*>();
}

// Return in the editor: the grid takes the text once the event loop has run.
void commit(QLineEdit* editor) {
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// The list editor opened from the group cell of a registry of one vehicle, over the group list `groups`.
TFormEditLista& openGroups(support::RegistryWindows& w, const QByteArray& vehicle, const QByteArray& groups) {
    w.ts.tmp.write("auto.txt", vehicle + "\r\n");
    w.ts.tmp.write("gruppi.txt", groups);
    w.open(89);
    clickCell(w.grid(*w.editor), 0, 2);
    return *w.lista;
}

// In the list editor Return presses "Ok", its default button: the user goes on to another row of the list, and the
// grid takes the text.
void leaveCell(QLineEdit* editor) {
    auto* grid = qobject_cast<QTableWidget*>(editor->parentWidget()->parentWidget());
    ASSERT_NE(grid, nullptr);
    grid->setCurrentCell(grid->currentRow() == 0 ? 1 : 0, 0);
}

}  // namespace

TEST(RegistryEditor, CsvImportThenSaveWritesTheRegistryByteForByte) {
    support::RegistryWindows w;
    w.ts.tmp.write("flotta.csv", "Numero;Nome;Gruppo\r\n12;VAN 12;NORD\r\n0;X\r\n10000;X\r\n7;;AUTO 7\r\n");
    w.open(89);
    w.ts.dialogs.chooseFile(w.ts.tmp.file("flotta.csv"));
    w.button(*w.editor, "BitBtnImportCSV").click();
    EXPECT_TRUE(w.editor->hasUnsavedChanges());
    EXPECT_EQ(w.grid(*w.editor).rowCount(), 2);

    w.button(*w.editor, "BitBtnSalvaModifiche").click();
    const QByteArray van = "0012,VAN 12" + QByteArray(34, ' ') + ",NORD" + QByteArray(46, ' ') + ",0012, , ";
    EXPECT_EQ(w.ts.tmp.read("auto.txt"), registryLine("0007", "AUTO 7", "", "0007") + "\r\n" + van + "\r\n");
    // The older program's list follows the registry as saved.
    EXPECT_EQ(w.ts.tmp.read("automezzi.txt"),
              "0007 AUTO 7" + QByteArray(34, ' ') + "\r\n0012 VAN 12" + QByteArray(34, ' ') + "NORD\r\n");
    EXPECT_EQ(w.vehicles, QStringList({QString::fromLatin1(registryLine("0007", "AUTO 7", "", "0007")),
                                       QString::fromLatin1(van)}));
    // Both registries were kept before the save, and the grid shows the saved registry in order.
    EXPECT_EQ(QDir(w.ts.tmp.file("BKAuto")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QDir(w.ts.tmp.file("BKAuti")).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(w.cell(*w.editor, 0, 0), "0007");
    EXPECT_EQ(w.cell(*w.editor, 1, 2), "NORD");
    EXPECT_FALSE(w.editor->hasUnsavedChanges());
    for (const auto& box : w.ts.dialogs.shown()) EXPECT_NE(box.kind, support::ScriptedDialogs::Shown::Message) << box.text.toStdString();

    // A file that does not open is named in the message.
    w.ts.dialogs.chooseFile(w.ts.tmp.file("manca.csv"));
    w.button(*w.editor, "BitBtnImportCSV").click();
    EXPECT_EQ(w.ts.dialogs.texts().last(), w.ts.tmp.file("manca.csv") + " non trovato!");

    // One larger than any registry (a sparse 2 GiB file) is refused unread, told once with its length, and nothing
    // of it is imported.
    w.ts.tmp.write("enorme.csv", "");
    ASSERT_EQ(::truncate(QFile::encodeName(w.ts.tmp.file("enorme.csv")).constData(), off_t(2) << 30), 0);
    w.ts.dialogs.clear();
    w.ts.dialogs.chooseFile(w.ts.tmp.file("enorme.csv"));
    w.button(*w.editor, "BitBtnImportCSV").click();
    const QStringList told = w.ts.dialogs.texts().filter("enorme.csv");
    ASSERT_EQ(told.size(), 1) << w.ts.dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(told[0].contains("file troppo grande (2147483648 byte, al massimo")) << told[0].toStdString();
    EXPECT_FALSE(w.editor->hasUnsavedChanges());
    EXPECT_EQ(w.grid(*w.editor).rowCount(), 2);
}

TEST(RegistryEditor, LoadReportsBadLinesAndEditingKeepsTheCodes) {
    support::RegistryWindows w;
    w.ts.tmp.write("auti.txt", registryLine("0002", "BIANCHI", "", "0002") + "\r\n" +
                                   registryLine("00A1", "ERRATO", "", "0001") + "\r\n" +
                                   registryLine("0001", "ROSSI", "", "0001", ' ', 'X'));
    w.open(90);
    const QString bad = "Errore nel formato del file dell'anagrafica:\nRiga:" +
                        QString::fromLatin1(registryLine("00A1", "ERRATO", "", "0001"));
    EXPECT_EQ(w.ts.dialogs.texts(), QStringList({bad}));
    auto& grid = w.grid(*w.editor);
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), "Nome e descrizione");
    EXPECT_EQ(grid.horizontalHeaderItem(4)->text(), "");

    // The mark turns off and on with each edit; the tag follows the number as it is typed.
    editCell(grid, 0, 5);
    EXPECT_EQ(w.cell(*w.editor, 0, 5), " ");
    editCell(grid, 0, 5);
    EXPECT_EQ(w.cell(*w.editor, 0, 5), "X");
    QLineEdit* number = editCell(grid, 1, 0);
    ASSERT_NE(number, nullptr);
    number->selectAll();
    QTest::keyClicks(number, "1x");
    EXPECT_EQ(number->text(), "1");
    EXPECT_EQ(w.cell(*w.editor, 1, 3), "1");
    commit(number);
    EXPECT_EQ(w.cell(*w.editor, 1, 0), "1");
    EXPECT_TRUE(w.editor->hasUnsavedChanges());

    // Two active lines of one number: the warning, and the save goes on.
    w.ts.dialogs.clear();
    editCell(grid, 0, 5);  // the replaced mark off again
    w.button(*w.editor, "BitBtnSalvaModifiche").click();
    // A line the load refused and told is left out of the grid, and so out of the registry the save writes: told
    // once, and the older program's list agrees with the registry.
    EXPECT_EQ(w.ts.dialogs.texts(), QStringList({"Attenzione!!! l'automezzo0001 e' inserito piu' volte"}));
    EXPECT_EQ(w.ts.tmp.read("auti.txt"), registryLine("0001", "BIANCHI", "", "0001") + "\r\n" +
                                             registryLine("0001", "ROSSI", "", "0001") + "\r\n");
    EXPECT_EQ(w.ts.tmp.read("autisti.txt"), "0001 BIANCHI" + QByteArray(33, ' ') + "\r\n0001 ROSSI" + QByteArray(35, ' ') + "\r\n");
    EXPECT_EQ(w.drivers.size(), 2);
}

TEST(RegistryEditor, CounterChooserNewRowBlankRowAndTheCloseQuestion) {
    support::RegistryWindows w;
    w.ts.tmp.write("auto.txt", registryLine("0120", "CAMION", "", "0120", '6') + "\r\n");
    w.open(89);
    auto& grid = w.grid(*w.editor);
    auto* chooser = w.find<QListWidget>(*w.editor, "ListBoxTipoKm");
    clickCell(grid, 0, 4);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->currentItem()->text(), "6    Km+6.000.000");
    EXPECT_EQ(w.find<QLabel>(*w.editor, "PanelMessaggi")->text(), "Tipo contaKm o contaOre");
    QTest::mouseClick(chooser->viewport(), Qt::LeftButton, {}, chooser->visualItemRect(chooser->item(2)).center());
    EXPECT_FALSE(chooser->isVisible());
    EXPECT_EQ(w.cell(*w.editor, 0, 4), "!");

    w.button(*w.editor, "BitBtnNuovo").click();
    EXPECT_EQ(w.cell(*w.editor, 1, 0), "121");
    EXPECT_EQ(grid.currentColumn(), 1);
    w.ts.dialogs.answer(platform::Dialogs::Ok);
    w.button(*w.editor, "BitBtnCancella").click();
    EXPECT_EQ(w.cell(*w.editor, 1, 0), "");

    // Listing waits for the save.
    w.ts.dialogs.clear();
    w.button(*w.editor, "BitBtnElenca").click();
    EXPECT_EQ(w.ts.dialogs.shown().last().caption, "Visualizza elenco");

    // Closing with changes: Cancel stays, Yes saves (with the backup) and closes.
    w.ts.dialogs.answer(platform::Dialogs::Cancel);
    EXPECT_FALSE(w.editor->close());
    w.ts.dialogs.answer(platform::Dialogs::Yes);
    EXPECT_TRUE(w.editor->close());
    EXPECT_EQ(w.ts.tmp.read("auto.txt"), registryLine("0120", "CAMION", "", "0120", '!') + "\r\n");
    EXPECT_EQ(QDir(w.ts.tmp.file("BKAuto")).entryList(QDir::Files).size(), 1);

    // The listing of the saved registry goes to the report window and closes the editor.
    w.open(89);
    w.button(*w.editor, "BitBtnElenca").click();
    EXPECT_FALSE(w.editor->isVisible());
    EXPECT_EQ(w.report.lines.lines(),
              QStringList({"", " WinVirFree", "", " Elenco degli automezzi in archivio :1", "",
                           "0120 CAMION  (0120) "}));
}

TEST(ListEditor, ChoosesAGroupIntoTheRegistryRowAndKeepsTheList) {
    support::RegistryWindows w;
    w.ts.tmp.write("auto.txt", registryLine("0001", "UNO", " SUD ", "0001") + "\r\n");
    w.ts.tmp.write("gruppi.txt", "NORD\r\nSUD\r\nNORD\r\n\r\n");
    w.open(89);
    auto& grid = w.grid(*w.editor);
    auto& lista = *w.lista;
    auto& groups = w.grid(lista);

    clickCell(grid, 0, 2);
    ASSERT_TRUE(lista.isVisible());
    EXPECT_EQ(lista.windowTitle(), "Gruppi automezzi");
    EXPECT_EQ(groups.horizontalHeaderItem(0)->text(), "Selezionare gruppo per: (0001) UNO");
    ASSERT_EQ(groups.rowCount(), 2);
    EXPECT_EQ(groups.currentRow(), 1);  // the row's own group, found without the blanks around it

    groups.setCurrentCell(0, 0);
    w.button(lista, "BitBtnAnnullaModifiche").click();  // "Ok"
    EXPECT_FALSE(lista.isVisible());
    EXPECT_EQ(w.cell(*w.editor, 0, 2), "NORD");
    EXPECT_EQ(grid.currentColumn(), 1);
    EXPECT_TRUE(w.editor->hasUnsavedChanges());

    // A new name, typed in lower case, is kept upper case; closing saves the list without a question and
    // chooses the new name.
    clickCell(grid, 0, 2);
    w.button(lista, "BitBtnNuovo").click();
    QLineEdit* name = editCell(groups, 2, 0);
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "est");
    leaveCell(name);
    EXPECT_EQ(w.cell(lista, 2, 0), "EST");
    groups.setCurrentCell(2, 0);
    w.ts.dialogs.clear();
    lista.close();
    EXPECT_TRUE(w.ts.dialogs.shown().isEmpty());
    EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "EST\r\nNORD\r\nSUD\r\n");
    EXPECT_EQ(w.cell(*w.editor, 0, 2), "EST");

    // "Annulla" leaves the row without a group.
    clickCell(grid, 0, 2);
    w.button(lista, "BitBtnAnnullaMod").click();
    EXPECT_EQ(w.cell(*w.editor, 0, 2), "");

    // The driver groups live in their own file; an empty list shows one clean row.
    w.grid(lista).item(0, 0)->setText("VECCHIO");
    lista.openFor(w.table.text(644), "x");
    EXPECT_EQ(groups.rowCount(), 1);
    EXPECT_EQ(w.cell(lista, 0, 0), "");
    lista.close();
    EXPECT_FALSE(w.ts.tmp.exists("gruppiautisti.txt"));

    // Listing the list: heading, then the file as it stands.
    lista.openFor(w.table.text(373), "x");
    w.button(lista, "BitBtnElenca").click();
    EXPECT_EQ(w.report.lines.lines(), QStringList({"", " WinVirFree", "", " Elenco dell'archivio:Gruppi automezzi", "",
                                                   "EST", "NORD", "SUD"}));
    EXPECT_TRUE(lista.isVisible());
}

// A new name being typed in its cell, then the close icon (or Alt+F4) or Enter ("Ok" is the default button): the
// list is saved with the name, and the registry row takes it, as "Ok" does.
TEST(ListEditor, EveryWayOutKeepsTheNameBeingTypedAndChoosesIt) {
    const struct {
        const char* name;
        std::function<void(TFormEditLista&, QLineEdit&)> leave;
    } ways[] = {
        {"close icon", [](TFormEditLista& lista, QLineEdit&) { lista.windowHandle()->close(); }},
        {"Enter in the cell", [](TFormEditLista&, QLineEdit& name) { QTest::keyClick(&name, Qt::Key_Return); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        support::RegistryWindows w;
        TFormEditLista& lista = openGroups(w, registryLine("0012", "IVECO DAILY 35", "MAGAZZINO", "0012"),
                                           "CANTIERE NORD\r\nMAGAZZINO\r\n");
        ASSERT_TRUE(lista.isVisible());
        w.button(lista, "BitBtnNuovo").click();
        QLineEdit* name = editCell(w.grid(lista), 2, 0);
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, "nuovo");
        way.leave(lista, *name);
        QCoreApplication::processEvents();
        EXPECT_FALSE(lista.isVisible());
        EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "CANTIERE NORD\r\nMAGAZZINO\r\nNUOVO\r\n");
        EXPECT_EQ(w.cell(*w.editor, 0, 2), "NUOVO");
    }
}

// A registry, a CSV file and a group list saved with another editor: the windows show every entry whatever the
// file's lines end with, and a save of one row (the first, whose line a CR alone would hide the next one in) writes
// every entry back in CR LF lines, none lost and none told.
TEST(RegistryEditor, EveryVehicleIsShownAndSavedWhateverTheLinesEndWith) {
    const QByteArrayList vehicles = {registryLine("0001", "UNO", "NORD", "0001"), registryLine("0002", "DUE", "SUD", "0002"),
                                     registryLine("0003", "TRE", "", "0003")};
    const QStringList shown[] = {{"0001", "UNO", "NORD"}, {"0002", "DUE", "SUD"}, {"0003", "TRE", ""}};
    const auto rows = [](support::RegistryWindows& w) {
        QList<QStringList> out;
        for (int r = 0; r < w.grid(*w.editor).rowCount(); ++r)
            out << QStringList{w.cell(*w.editor, r, 0), w.cell(*w.editor, r, 1), w.cell(*w.editor, r, 2)};
        return out;
    };
    const QByteArray saved = registryLine("0001", "UNO BIS", "NORD", "0001") + "\r\n" + vehicles[1] + "\r\n" +
                             vehicles[2] + "\r\n";
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        {
            // The registry itself: its first row renamed and saved.
            support::RegistryWindows w;
            w.ts.tmp.write("auto.txt", support::withLineEnds(vehicles, ends));
            w.open(89);
            EXPECT_EQ(rows(w), QList<QStringList>(std::begin(shown), std::end(shown)));
            QLineEdit* name = editCell(w.grid(*w.editor), 0, 1);
            ASSERT_NE(name, nullptr);
            name->setText("UNO BIS");
            commit(name);
            w.button(*w.editor, "BitBtnSalvaModifiche").click();
            EXPECT_EQ(w.ts.tmp.read("auto.txt"), saved);
            EXPECT_EQ(w.vehicles.size(), 3);
            EXPECT_TRUE(w.ts.dialogs.texts().isEmpty()) << w.ts.dialogs.texts().join('|').toStdString();
        }
        {
            // A CSV import into an empty registry, the last line without a group.
            support::RegistryWindows w;
            w.ts.tmp.write("flotta.csv", support::withLineEnds({"1;UNO;NORD", "2;DUE;SUD", "3;TRE"}, ends));
            w.open(89);
            w.ts.dialogs.chooseFile(w.ts.tmp.file("flotta.csv"));
            w.button(*w.editor, "BitBtnImportCSV").click();
            EXPECT_EQ(rows(w), QList<QStringList>(std::begin(shown), std::end(shown)));
            w.button(*w.editor, "BitBtnSalvaModifiche").click();
            EXPECT_EQ(w.ts.tmp.read("auto.txt"), vehicles.join("\r\n") + "\r\n");
            for (const auto& box : w.ts.dialogs.shown())
                EXPECT_EQ(box.kind, support::ScriptedDialogs::Shown::OpenFile) << box.text.toStdString();
        }
    }
}

TEST(ListEditor, EveryGroupIsShownAndKeptWhateverTheListsLinesEndWith) {
    const auto check = [](const support::LineEnds& ends) {
        support::RegistryWindows w;
        w.ts.tmp.write("auto.txt", registryLine("0001", "UNO", "", "0001") + "\r\n");
        w.ts.tmp.write("gruppi.txt", support::withLineEnds({"EST", "NORD", "OVEST", "SUD"}, ends));
        w.open(89);
        auto& grid = w.grid(*w.editor);
        clickCell(grid, 0, 2);
        auto& lista = *w.lista;
        ASSERT_TRUE(lista.isVisible());
        auto& groups = w.grid(lista);
        QStringList names;
        for (int r = 0; r < groups.rowCount(); ++r) names << w.cell(lista, r, 0);
        EXPECT_EQ(names, QStringList({"EST", "NORD", "OVEST", "SUD"}));
        groups.setCurrentCell(2, 0);
        w.button(lista, "BitBtnAnnullaModifiche").click();  // "Ok"
        EXPECT_EQ(w.cell(*w.editor, 0, 2), "OVEST");

        // A new name: the list saved as the window closes holds it and every name that was there.
        clickCell(grid, 0, 2);
        w.button(lista, "BitBtnNuovo").click();
        QLineEdit* name = editCell(groups, groups.rowCount() - 1, 0);
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, "centro");
        leaveCell(name);
        lista.close();
        EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "CENTRO\r\nEST\r\nNORD\r\nOVEST\r\nSUD\r\n");
        EXPECT_TRUE(w.ts.dialogs.texts().isEmpty()) << w.ts.dialogs.texts().join('|').toStdString();
    };
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        check(ends);
    }
}

// A vehicle registry save that cannot write one of its two files (auto.txt and the older program's automezzi.txt)
// writes neither: the box names the file and the system's reason, and the edit is still there to save again.
TEST(RegistryEditor, ASaveThatCannotWriteOneFileWritesNeither) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
    };
    const Case cases[] = {{"automezzi.txt", FileFault::Rename}, {"automezzi.txt", FileFault::Write},
                          {"auto.txt", FileFault::Flush}, {"auto.txt", FileFault::Rename}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.step));
        support::RegistryWindows w;
        const QByteArray start = registryLine("0001", "FURGONE", "", "0001") + "\r\n";
        w.ts.tmp.write("auto.txt", start);
        w.ts.tmp.write("automezzi.txt", "0001,FURGONE\r\n");
        w.open(89);
        editCell(w.grid(*w.editor), 0, 5);  // the replaced mark on
        const QStringList kept = {"VIREO.LOG", "BKAuto/", "BKAuti/"};  // backups of the registries as they stood
        const auto before = w.ts.tmp.snapshot(kept);
        w.ts.dialogs.clear();
        {
            FileFault fault(c.file, c.step);
            w.button(*w.editor, "BitBtnSalvaModifiche").click();
            EXPECT_GT(fault.hits(), 0);
        }
        EXPECT_EQ(w.ts.tmp.changedSince(before, kept), QStringList{});
        const QString told = w.ts.dialogs.texts().filter(c.file).join("|");
        EXPECT_TRUE(told.contains(FileFault::reason(c.step))) << told.toStdString();
        EXPECT_TRUE(w.editor->hasUnsavedChanges());

        w.button(*w.editor, "BitBtnSalvaModifiche").click();
        EXPECT_EQ(w.ts.tmp.read("auto.txt"), registryLine("0001", "FURGONE", "", "0001", ' ', 'X') + "\r\n");
        EXPECT_NE(w.ts.tmp.read("automezzi.txt"), "0001,FURGONE\r\n");
    }
}

// A registry file with a bad sector is not shown as a smaller registry: the box names the file and the system's
// reason, nothing can be edited or saved (a save would write the registry without the rows not read, the close
// question included), and the file reads whole once the disk works again. The same loader serves both registries.
TEST(RegistryEditor, ARegistryThatCannotBeReadIsNeitherShownShortNorSaved) {
    using support::FileFault;
    struct Case {
        const char* file;
        int caption;
        qint64 at;
    };
    const qint64 lineLength = registryLine("0001", "", "", "0001").size() + 2;
    const Case cases[] = {{"auto.txt", 89, lineLength + 20}, {"auti.txt", 90, 0}, {"auto.txt", 89, 4 * lineLength - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.at));
        support::RegistryWindows w;
        QByteArray file;
        for (const char* n : {"0001", "0002", "0003", "0004"}) file += registryLine(n, "MEZZO", "", n) + "\r\n";
        w.ts.tmp.write(c.file, file);
        const auto before = w.ts.tmp.snapshot({"VIREO.LOG"});
        {
            FileFault fault(c.file, FileFault::Read, c.at);
            w.open(c.caption);
        }
        const QString why = w.ts.tmp.file(c.file) + ": " + FileFault::reason(FileFault::Read);
        EXPECT_EQ(w.ts.dialogs.texts(), QStringList{why});
        EXPECT_EQ(w.grid(*w.editor).rowCount(), 1);  // the grid's one blank row: no vehicle shown
        EXPECT_EQ(w.cell(*w.editor, 0, 0), "");
        EXPECT_FALSE(w.grid(*w.editor).isEnabled());
        EXPECT_FALSE(w.button(*w.editor, "BitBtnNuovo").isEnabled());
        EXPECT_FALSE(w.button(*w.editor, "BitBtnSalvaModifiche").isEnabled());
        w.button(*w.editor, "BitBtnSalvaModifiche").click();
        EXPECT_TRUE(w.editor->close());
        EXPECT_EQ(w.ts.tmp.changedSince(before, {"VIREO.LOG"}), QStringList{});

        w.ts.dialogs.clear();
        w.open(c.caption);
        EXPECT_TRUE(w.ts.dialogs.texts().isEmpty());
        EXPECT_EQ(w.grid(*w.editor).rowCount(), 4);
        EXPECT_TRUE(w.grid(*w.editor).isEnabled());
        EXPECT_TRUE(w.button(*w.editor, "BitBtnNuovo").isEnabled());

        // A CSV file cut by a read error imports nothing.
        w.ts.tmp.write("flotta.csv", "Numero;Nome;Gruppo\r\n12;VAN 12;NORD\r\n13;VAN 13;NORD\r\n");
        w.ts.dialogs.chooseFile(w.ts.tmp.file("flotta.csv"));
        {
            FileFault fault("flotta.csv", FileFault::Read, 40);
            w.button(*w.editor, "BitBtnImportCSV").click();
        }
        EXPECT_EQ(w.ts.dialogs.texts().last(), w.ts.tmp.file("flotta.csv") + ": " + FileFault::reason(FileFault::Read));
        EXPECT_EQ(w.grid(*w.editor).rowCount(), 4);
        EXPECT_FALSE(w.editor->hasUnsavedChanges());
    }
}

// Two stations on one registry: the window is shown, another station saves its change, then the window saves its
// own. Both changes stay, every number once; where both changed one entry the other station's change stays and the
// box names it. The older program's list follows the registry as saved, and the window shows it.
TEST(RegistryEditor, ASaveGoesOntoTheRegistryAsAnotherStationLeftIt) {
    using W = support::RegistryWindows;
    const auto rename = [](W& w, int row, const char* name) {
        QLineEdit* edit = editCell(w.grid(*w.editor), row, 1);
        ASSERT_NE(edit, nullptr);
        edit->setText(QString::fromLatin1(name));
        commit(edit);
    };
    const auto add = [&rename](W& w, const char* name) {
        w.button(*w.editor, "BitBtnNuovo").click();
        rename(w, w.grid(*w.editor).rowCount() - 1, name);
    };
    const auto renumber = [](W& w, int row, const char* number) {
        QLineEdit* edit = editCell(w.grid(*w.editor), row, 0);
        ASSERT_NE(edit, nullptr);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(number));
        commit(edit);
    };
    const auto blank = [](W& w, int row) {
        w.grid(*w.editor).setCurrentCell(row, 1);
        w.ts.dialogs.answer(platform::Dialogs::Ok);
        w.button(*w.editor, "BitBtnCancella").click();
    };
    const QByteArray one = registryLine("0001", "UNO", "", "0001"), two = registryLine("0002", "DUE", "", "0002"),
                     three = registryLine("0003", "TRE", "", "0003");
    struct Case {
        const char* name;
        int caption;  // 89 vehicles, 90 drivers
        std::function<void(W&)> window;
        QList<QByteArray> theirs;  // the registry as the other station saved it
        QList<QByteArray> saved;
        const char* told;          // what the box says, "" for no box
        QList<QByteArray> read = {};  // the registry as the window read it, when not the first three
    };
    const Case cases[] = {
        {"both add a vehicle", 89, [&](W& w) { add(w, "MEZZO A"); },
         {one, two, three, registryLine("0004", "MEZZO B", "", "0004")},
         {one, two, three, registryLine("0004", "MEZZO B", "", "0004"), registryLine("0005", "MEZZO A", "", "0005")},
         "0004 -> 0005"},
        {"both add a driver", 90, [&](W& w) { add(w, "ROSSI"); },
         {one, two, three, registryLine("0004", "BIANCHI", "", "0004")},
         {one, two, three, registryLine("0004", "BIANCHI", "", "0004"), registryLine("0005", "ROSSI", "", "0005")},
         "0004 -> 0005"},
        {"an edit and an addition", 89, [&](W& w) { rename(w, 1, "DUE BIS"); },
         {one, two, three, registryLine("0004", "QUATTRO", "", "0004")},
         {one, registryLine("0002", "DUE BIS", "", "0002"), three, registryLine("0004", "QUATTRO", "", "0004")}, ""},
        {"one entry edited by both", 89, [&](W& w) { rename(w, 1, "DUE A"); },
         {one, registryLine("0002", "DUE B", "", "0002"), three},
         {one, registryLine("0002", "DUE B", "", "0002"), three}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        {"a delete and an edit of another", 89, [&](W& w) { blank(w, 0); },
         {one, two, registryLine("0003", "TRE BIS", "", "0003")},
         {two, registryLine("0003", "TRE BIS", "", "0003")}, ""},
        {"a delete of an entry edited elsewhere", 89, [&](W& w) { blank(w, 1); },
         {one, registryLine("0002", "DUE B", "", "0002"), three},
         {one, registryLine("0002", "DUE B", "", "0002"), three}, "0002"},
        {"a delete elsewhere is not put back", 89, [&](W& w) { rename(w, 0, "UNO BIS"); },
         {one, two},
         {registryLine("0001", "UNO BIS", "", "0001"), two}, ""},
        // A number changed here moves the entry: never the old and the new number side by side.
        {"a number change beside an addition", 90, [&](W& w) { renumber(w, 1, "9"); },
         {one, two, three, registryLine("0004", "QUATTRO", "", "0004")},
         {one, three, registryLine("0004", "QUATTRO", "", "0004"), registryLine("0009", "DUE", "", "0009")}, ""},
        {"a number change against an edit", 89, [&](W& w) { renumber(w, 1, "9"); },
         {one, registryLine("0002", "DUE BLU", "", "0002"), three},
         {one, registryLine("0002", "DUE BLU", "", "0002"), three}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        {"a number change against another number change", 90, [&](W& w) { renumber(w, 1, "10"); },
         {one, three, registryLine("0009", "DUE", "", "0009")},
         {one, three, registryLine("0009", "DUE", "", "0009")}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        {"a number change against a delete", 89, [&](W& w) { renumber(w, 1, "9"); },
         {one, three}, {one, three}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        {"a number change onto a number taken elsewhere", 90, [&](W& w) { renumber(w, 1, "4"); },
         {one, two, three, registryLine("0004", "QUATTRO", "", "0004")},
         {one, two, three, registryLine("0004", "QUATTRO", "", "0004")}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        {"an edit against a number change", 89, [&](W& w) { rename(w, 1, "DUE BLU"); },
         {one, three, registryLine("0009", "DUE", "", "0009")},
         {one, three, registryLine("0009", "DUE", "", "0009")}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        {"a delete against a number change", 89, [&](W& w) { blank(w, 1); },
         {one, three, registryLine("0009", "DUE", "", "0009")},
         {one, three, registryLine("0009", "DUE", "", "0009")}, "Mantenute le modifiche dell'altra postazione per: 0002"},
        // The only row blanked and filled again by "Nuovo": a new entry, whatever the row showed before.
        {"a new entry in the row of a deleted one", 90, [&](W& w) {
             blank(w, 0);
             add(w, "NUOVO");
         },
         {one}, {registryLine("0001", "NUOVO", "", "0001")}, "", {one}},
        {"a new entry in the row of a deleted one, edited elsewhere", 90, [&](W& w) {
             blank(w, 0);
             add(w, "NUOVO");
         },
         {registryLine("0001", "UNO BIS", "", "0001")},
         {registryLine("0001", "UNO BIS", "", "0001"), registryLine("0002", "NUOVO", "", "0002")},
         "Mantenute le modifiche dell'altra postazione per: 0001\nNumeri gia' usati, assegnati i successivi liberi: 0001 -> 0002",
         {one}},
        // Only the new entry whose number was taken moves, onto a number nobody holds.
        {"both add several vehicles", 89, [&](W& w) {
             add(w, "MEZZO A");
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the first row's editor gone
             add(w, "MEZZO B");
         },
         {one, two, three, registryLine("0004", "MEZZO C", "", "0004")},
         {one, two, three, registryLine("0004", "MEZZO C", "", "0004"), registryLine("0005", "MEZZO B", "", "0005"),
          registryLine("0006", "MEZZO A", "", "0006")},
         "Numeri gia' usati, assegnati i successivi liberi: 0004 -> 0006"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        W w;
        const QString file = c.caption == 90 ? "auti.txt" : "auto.txt";
        w.ts.tmp.write(file, (c.read.isEmpty() ? QList<QByteArray>{one, two, three} : c.read).join("\r\n") + "\r\n");
        w.open(c.caption);
        c.window(w);
        w.ts.tmp.write(file, c.theirs.join("\r\n") + "\r\n");
        w.ts.dialogs.clear();
        w.button(*w.editor, "BitBtnSalvaModifiche").click();

        EXPECT_EQ(w.ts.tmp.read(file), c.saved.join("\r\n") + "\r\n");
        const QString told = w.ts.dialogs.texts().join("|");
        if (*c.told) EXPECT_TRUE(told.contains(QLatin1String(c.told))) << told.toStdString();
        else EXPECT_TRUE(told.isEmpty()) << told.toStdString();
        QByteArray legacy;
        for (const QByteArray& l : c.saved) legacy += l.left(4) + ' ' + l.mid(5, 40) + "\r\n";
        EXPECT_EQ(w.ts.tmp.read(c.caption == 90 ? "autisti.txt" : "automezzi.txt"), legacy);
        EXPECT_EQ(w.grid(*w.editor).rowCount(), c.saved.size());
        for (int r = 0; r < c.saved.size() && r < w.grid(*w.editor).rowCount(); ++r)
            EXPECT_EQ(w.cell(*w.editor, r, 0), QString::fromLatin1(c.saved[r].left(4)));
        EXPECT_FALSE(w.editor->hasUnsavedChanges());
        // The registry's backup is the file as the save found it, the other station's change in it.
        const QString backups = c.caption == 90 ? "BKAuti" : "BKAuto";
        const QStringList kept = QDir(w.ts.tmp.file(backups)).entryList(QDir::Files);
        EXPECT_EQ(kept.size(), 1);
        if (!kept.isEmpty()) {
            EXPECT_EQ(w.ts.tmp.read(backups + "/" + kept[0]), c.theirs.join("\r\n") + "\r\n");
        }
    }
}

// The group list editor over a list another station changes while it is open: the names added here and there, and
// a name removed there, all hold after the save; the window shows the list as saved, and the name chosen still
// goes into the registry row.
TEST(ListEditor, ASaveGoesOntoTheListAsAnotherStationLeftIt) {
    support::RegistryWindows w;
    w.ts.tmp.write("auto.txt", registryLine("0001", "UNO", "SUD", "0001") + "\r\n");
    w.ts.tmp.write("gruppi.txt", "NORD\r\nSUD\r\n");
    w.open(89);
    auto& lista = *w.lista;
    auto& groups = w.grid(lista);
    clickCell(w.grid(*w.editor), 0, 2);
    ASSERT_TRUE(lista.isVisible());
    w.button(lista, "BitBtnNuovo").click();
    QLineEdit* name = editCell(groups, 2, 0);
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "est");
    leaveCell(name);
    groups.setCurrentCell(2, 0);
    w.ts.tmp.write("gruppi.txt", "NORD\r\nOVEST\r\n");  // elsewhere: OVEST added, SUD removed
    lista.close();
    EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "EST\r\nNORD\r\nOVEST\r\n");
    EXPECT_EQ(w.cell(*w.editor, 0, 2), "EST");
    ASSERT_EQ(groups.rowCount(), 3);
    EXPECT_EQ(w.cell(lista, 2, 0), "OVEST");
}

// A group renamed in the list editor is that group moved: against another station's change of the same group the
// other station's stands and the box names it; otherwise the new name replaces the old one, never beside it. A
// group removed (its row blanked) against a rename elsewhere is told too; a name typed into its blank row then is
// a new group.
TEST(ListEditor, ARenamedGroupIsOneGroupAgainstAnotherStation) {
    struct Case {
        const char* name;
        const char* theirs;  // gruppi.txt as the other station left it
        const char* saved;
        bool told;
        bool blanked = false;            // the row blanked by "Cancella" first
        const char* typed = "gruppo x";  // then typed into the row ("": nothing)
    };
    const Case cases[] = {
        {"renamed beside an addition", "GRUPPO\r\nNORD\r\nSUD\r\n", "GRUPPO X\r\nNORD\r\nSUD\r\n", false},
        {"renamed against a rename", "GRUPPO Y\r\nNORD\r\n", "GRUPPO Y\r\nNORD\r\n", true},
        {"renamed against a removal", "NORD\r\n", "NORD\r\n", true},
        {"renamed onto a name added elsewhere", "GRUPPO\r\nGRUPPO X\r\nNORD\r\n", "GRUPPO\r\nGRUPPO X\r\nNORD\r\n", true},
        {"removed against a rename", "GRUPPO Y\r\nNORD\r\n", "GRUPPO Y\r\nNORD\r\n", true, true, ""},
        {"removed and a new name in its row, against a rename", "GRUPPO Y\r\nNORD\r\n",
         "EST\r\nGRUPPO Y\r\nNORD\r\n", true, true, "est"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RegistryWindows w;
        auto& lista = openGroups(w, registryLine("0001", "UNO", "NORD", "0001"), "GRUPPO\r\nNORD\r\n");
        ASSERT_TRUE(lista.isVisible());
        if (c.blanked) {
            w.grid(lista).setCurrentCell(0, 0);
            w.ts.dialogs.answer(platform::Dialogs::Ok);
            w.button(lista, "BitBtnCancella").click();
        }
        if (*c.typed) {
            QLineEdit* name = editCell(w.grid(lista), 0, 0);
            ASSERT_NE(name, nullptr);
            name->selectAll();
            QTest::keyClicks(name, c.typed);
            leaveCell(name);
        }
        w.ts.tmp.write("gruppi.txt", c.theirs);
        w.ts.dialogs.clear();
        lista.close();
        EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), QByteArray(c.saved));
        const QString told = w.ts.dialogs.texts().join("|");
        if (c.told) EXPECT_TRUE(told.contains("gruppi.txt") && told.contains("\nGRUPPO")) << told.toStdString();
        else EXPECT_TRUE(told.isEmpty()) << told.toStdString();
    }
}

// The list editor shown on the vehicle groups with a name added and not saved, then asked for the driver groups
// (the registry editor now on the drivers): the name goes to the vehicle groups, as closing would save it, and the
// window shows the driver groups: nothing of one list is ever saved into the other.
TEST(ListEditor, ShownAgainForTheOtherRegistryItReadsTheOtherList) {
    support::RegistryWindows w;
    w.ts.tmp.write("auto.txt", registryLine("0001", "UNO", "NORD", "0001") + "\r\n");
    w.ts.tmp.write("auti.txt", registryLine("0001", "ROSSI", "TURNO A", "0001") + "\r\n");
    w.ts.tmp.write("gruppi.txt", "NORD\r\n");
    w.ts.tmp.write("gruppiautisti.txt", "TURNO A\r\n");
    w.open(89);
    auto& lista = *w.lista;
    clickCell(w.grid(*w.editor), 0, 2);
    ASSERT_TRUE(lista.isVisible());
    w.button(lista, "BitBtnNuovo").click();
    QLineEdit* name = editCell(w.grid(lista), 1, 0);
    ASSERT_NE(name, nullptr);
    QTest::keyClicks(name, "est");
    leaveCell(name);

    w.ts.dialogs.answer(platform::Dialogs::No);  // the registry editor's close question: its group cell not kept
    w.editor->showUnder(w.table.text(90));
    ASSERT_EQ(w.cell(*w.editor, 0, 1), "ROSSI");
    clickCell(w.grid(*w.editor), 0, 2);
    EXPECT_EQ(lista.windowTitle(), w.table.text(644));
    EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "EST\r\nNORD\r\n");
    ASSERT_EQ(w.grid(lista).rowCount(), 1);
    EXPECT_EQ(w.cell(lista, 0, 0), "TURNO A");
    lista.close();
    EXPECT_EQ(w.ts.tmp.read("gruppiautisti.txt"), "TURNO A\r\n");
    EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "EST\r\nNORD\r\n");
}

// A name copied from a spreadsheet cell carries its line break: the vehicle stays one line of the registry with its
// group, tag and counter type, and a pasted group name stays one group. No cell of either grid keeps a pasted line
// end.
TEST(RegistryEditor, APastedLineEndNeverSplitsARegistryOrListLine) {
    support::RegistryWindows w;
    w.ts.tmp.write("auto.txt", registryLine("0012", "IVECO", "CANTIERE NORD", "0012", 'K') + "\r\n");
    w.ts.tmp.write("gruppi.txt", "CANTIERE NORD\r\n");
    w.open(89);
    auto& grid = w.grid(*w.editor);
    for (int column : {0, 1, 3}) {
        SCOPED_TRACE(column);
        QLineEdit* editor = editCell(grid, 0, column);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(support::pastedLineEndFaults(grid), QStringList());
        QTest::keyClick(editor, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QLineEdit* name = editCell(grid, 0, 1);
    ASSERT_NE(name, nullptr);
    name->selectAll();
    support::paste(name, "IVECO DAILY 35\r\n");
    EXPECT_EQ(name->text(), "IVECO DAILY 35");
    commit(name);
    EXPECT_EQ(w.cell(*w.editor, 0, 1), "IVECO DAILY 35");
    w.button(*w.editor, "BitBtnSalvaModifiche").click();
    EXPECT_EQ(w.ts.tmp.read("auto.txt"), registryLine("0012", "IVECO DAILY 35", "CANTIERE NORD", "0012", 'K') + "\r\n");

    clickCell(grid, 0, 2);
    auto& lista = *w.lista;
    auto& groups = w.grid(lista);
    w.button(lista, "BitBtnNuovo").click();
    QLineEdit* group = editCell(groups, 1, 0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(support::pastedLineEndFaults(groups), QStringList());
    support::paste(group, "cantiere\nsud\r\n");
    commit(group);
    groups.setCurrentCell(1, 0);
    lista.close();
    EXPECT_EQ(w.ts.tmp.read("gruppi.txt"), "CANTIERE NORD\r\nCANTIERE SUD\r\n");
    EXPECT_EQ(w.cell(*w.editor, 0, 2), "CANTIERE SUD");
}
