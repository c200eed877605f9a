/*
 * Checks how import layouts are read, shown and saved, partly through a running program with its
 * window and partly by calling loadImportLayout and saveImportLayout on files in a temporary work
 * folder. Window tests start the program, act on the form, then compare the fields, the recorded
 * dialogs and the file on disk. Hiding the window is what triggers its save to FuelImport.def,
 * while the save button writes a .trc file named after the layout.
 */
#include "external/ImportLayout.h"
#include "external/TFormConvertiEsterni.h"
#include "platform/TextFile.h"

#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

using external::ImportLayout;

namespace {

// Dialogs recorded during start() are dropped, so the lists a test compares hold just what its own
// actions raised.
struct Program : support::RunningProgram {
    Program() {
        start();
        t.dialogs.clear();
    }
    TFormConvertiEsterni& window() { return *ctx.windows().formConvertiEsterni; }
    QString text(const char* key) { return window().field(QLatin1String(key))->text(); }
};

}  // namespace

TEST(ImportLayouts, FirstStartShowsTheDefaultsAndHidingWritesThemAll) {
    Program p;
    EXPECT_TRUE(support::control<QRadioButton>(p.window(), "RadioButtonLunghezzaFissa")->isChecked());
    EXPECT_FALSE(support::control<QRadioButton>(p.window(), "RadioButtonCampi")->isChecked());
    EXPECT_EQ(support::control<QLineEdit>(p.window(), "EditNomeTracciato")->text(), "Tracciato1");
    EXPECT_EQ(support::control<QLineEdit>(p.window(), "EditEstensione")->text(), "*.*");
    EXPECT_EQ(support::control<QLineEdit>(p.window(), "EditNumPompa")->text(), "90");
    EXPECT_EQ(support::control<QLineEdit>(p.window(), "separatore")->text(), ";");
    QStringList lengths, positional;
    // Each item yields two field names, for example campoGiornoNum and alGiorno. Values are
    // compared as text because Targa must keep its leading zero: "07", not "7".
    for (const char* v : {"Giorno", "Mese", "Anno", "Ore", "Minuti", "Km", "Targa", "Litri", "Decimi"}) {
        lengths << p.text(("campo" + QByteArray(v) + "Num").constData());
        positional << p.text(("al" + QByteArray(v)).constData());
    }
    const QStringList expected{"2", "2", "4", "2", "2", "6", "07", "4", "2"};
    EXPECT_EQ(lengths, expected);
    EXPECT_EQ(positional, expected);
    for (int pump = 90; pump <= 98; ++pump) {
        EXPECT_EQ(p.text(("edit" + QByteArray::number(pump)).constData()), QString::number(pump));
        EXPECT_EQ(p.text(("edit" + QByteArray::number(pump) + "Fix").constData()), QString::number(pump));
    }
    // Starting alone must not create the file; it appears after the show and hide below.
    EXPECT_FALSE(p.t.tmp.exists("FuelImport.def"));

    p.window().show();
    p.window().hide();
    // Empty lines are dropped here, so lines[1] further down is the second line that has content.
    const QStringList lines = platform::text::fromDisk(p.t.tmp.read("FuelImport.def")).split('\n', Qt::SkipEmptyParts);
    QStringList sections;
    int keys = 0;
    for (const QString& l : lines) {
        // Headers are collected in file order, so the comparison below also fixes the order of
        // sections. Keys with an empty value, such as maskNoP98=, still contain '=' and count
        // towards the 150.
        if (l.startsWith('['))
            sections << l;
        else if (l.contains('='))
            ++keys;
    }
    EXPECT_EQ(sections, QStringList({"[Dati]", "[Tracciato]", "[NumCampi]", "[PosCampi]", "[CaratteriFissi]", "[Posizione]"}));
    EXPECT_EQ(keys, 150);
    EXPECT_EQ(lines[1], "TipoTracciato=FISSO");
    EXPECT_TRUE(lines.contains("alTarga=07"));
    EXPECT_TRUE(lines.contains("edit98Fix=98"));
    EXPECT_TRUE(lines.contains("maskNoP98="));
}

TEST(ImportLayouts, OnlyExactlyFissoIsAFixedLayout) {
    support::TempWorkFolder tmp;
    // The match is case-sensitive: "fisso" is not a fixed layout. A type that is present but empty
    // also gives false, unlike a missing one, which falls back to fixed.
    for (const auto& [type, fixed] : {std::pair{"CAMPI", false}, {"fisso", false}, {"", false}, {"X", false}, {"FISSO", true}}) {
        SCOPED_TRACE(type);
        tmp.write("a.trc", "[Dati]\r\nTipoTracciato=" + QByteArray(type) + "\r\n");
        EXPECT_EQ(external::loadImportLayout(tmp.file("a.trc")).fixed, fixed);
    }
}

TEST(ImportLayouts, SaveAndLoadGiveEveryFieldBack) {
    support::TempWorkFolder tmp;
    ImportLayout l = ImportLayout::defaults();
    l.fixed = false;
    int n = 0;
    // Every key gets its own value (v1, v2, ...), so a mix-up between two keys would show after
    // loading.
    for (auto it = l.values.begin(); it != l.values.end(); ++it) it.value() = QStringLiteral("v%1").arg(++n);
    l.values["dalCaratteriFissiNo"] = "123";
    l.values["caratteriFissiNo"] = "NO-TEXT";
    l.values["RigaEsempio"] = QString(3000, 'r');
    // The file already holds a comment, a foreign section and a foreign key, all of which the save
    // has to leave in place.
    tmp.write("x.trc", "; a comment\r\n[Altro]\r\nchiave=valore\r\n[Posizione]\r\ndalGiorno=5\r\nestranea=1\r\n");
    ASSERT_TRUE(external::saveImportLayout(tmp.path(), tmp.file("x.trc"), l).ok());
    const ImportLayout back = external::loadImportLayout(tmp.file("x.trc"));
    EXPECT_FALSE(back.fixed);
    for (auto it = l.values.begin(); it != l.values.end(); ++it)
        if (it.key() != "RigaEsempio") {
            EXPECT_EQ(back.value(it.key()), it.value()) << it.key().toStdString();
        }
    // 3000 characters go in and 2047 come back, which is why the loop above leaves this key out.
    EXPECT_EQ(back.value("RigaEsempio"), QString(2047, 'r'));
    const QString saved = platform::text::fromDisk(tmp.read("x.trc"));
    // dalGiorno changes from 5 to its new value on its own line, still ahead of estranea. Only the
    // start is compared, since the other keys and sections are written further down.
    EXPECT_TRUE(saved.startsWith("; a comment\n[Altro]\nchiave=valore\n[Posizione]\ndalGiorno=" + l.value("dalGiorno") + "\nestranea=1\n"));

    // Keys in another letter case load; missing ones take their defaults.
    tmp.write("y.trc", "[posCAMPI]\r\noreMaSK=hh\r\n");
    const ImportLayout partial = external::loadImportLayout(tmp.file("y.trc"));
    EXPECT_EQ(partial.value("oreMask"), "hh");
    EXPECT_EQ(partial.value("alTarga"), "07");
    EXPECT_TRUE(partial.fixed);
}

// Two stations: the layout window open, another station's save of the layout file, then this window's save (its
// hiding). Only the settings changed here are written; a setting the other station changed keeps its value, told.
TEST(ImportLayouts, ASaveGoesOntoTheLayoutFileAsItIsNow) {
    // otherKey and otherValue are the other station's change; pump and separator are what must be
    // in both file and window afterwards; told says whether a dialog names the file.
    struct Case {
        const char* name;
        const char* otherKey;
        const char* otherValue;
        QString pump, separator;
        bool told;
    };
    // This window sets the pump to 91 in both cases. In the first, the other station changed the
    // separator, so both edits survive: 91 and "|". In the second it saved pump 92, so 92 stays,
    // 91 is dropped and the user is told.
    const Case cases[] = {
        {"another setting changed there", "Separatore", "|", "91", "|", false},
        {"the same setting changed there", "NumeroPompa", "92", "92", ";", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        struct Station : support::RunningProgram {
            Station() {
                // The defaults must be on disk before start(), so that the program begins with an
                // existing file. EXPECT is used because googletest's ASSERT macros cannot be used
                // in a constructor.
                EXPECT_TRUE(external::saveImportLayout(t.tmp.path(), t.tmp.file("FuelImport.def"), ImportLayout::defaults()).ok());
                start();
                t.dialogs.clear();
            }
        } p;
        auto& window = *p.ctx.windows().formConvertiEsterni;
        window.show();
        {
            const QString file = p.t.tmp.file("FuelImport.def");
            const ImportLayout read = external::loadImportLayout(file);
            ImportLayout other = read;
            other.values[c.otherKey] = c.otherValue;
            // other differs from read in a single key, and read is passed along as the state
            // before that change.
            ASSERT_TRUE(external::saveImportLayout(p.t.tmp.path(), file, other, &read).ok());
        }
        window.field("NumeroPompa")->setText("91");
        window.hide();
        const ImportLayout saved = external::loadImportLayout(p.t.tmp.file("FuelImport.def"));
        EXPECT_EQ(saved.value("NumeroPompa"), c.pump);
        EXPECT_EQ(saved.value("Separatore"), c.separator);
        EXPECT_EQ(p.t.dialogs.texts().filter("FuelImport.def").size(), c.told ? 1 : 0) << p.t.dialogs.texts().join("|").toStdString();
        // The window holds the layout as saved: hiding it again writes nothing back.
        EXPECT_EQ(window.field("NumeroPompa")->text(), c.pump);
        // In the first case "|" was never entered in this window, so it can only have come from
        // the other station's save.
        EXPECT_EQ(window.field("Separatore")->text(), c.separator);
    }
}

TEST(ImportLayouts, SaveButtonNamesAndRefusals) {
    Program p;
    auto* name = support::control<QLineEdit>(p.window(), "EditNomeTracciato");
    name->setText("Autostrade");
    p.window().ButtonSalvaTracciatoClick();
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{"Salvato il file:Autostrade.trc"});
    EXPECT_TRUE(p.t.tmp.read("Autostrade.trc").contains("Nome=Autostrade"));

    // An empty name, a step to the parent folder and a path separator must each be refused with
    // exactly one message.
    for (const char* bad : {"", "../fuori", "a/b"}) {
        SCOPED_TRACE(bad);
        p.t.dialogs.clear();
        name->setText(bad);
        p.window().ButtonSalvaTracciatoClick();
        ASSERT_EQ(p.t.dialogs.texts().size(), 1);
        EXPECT_TRUE(p.t.dialogs.texts()[0].startsWith("Nome del tracciato non valido"));
    }
    // The name an empty layout name would have produced.
    EXPECT_FALSE(p.t.tmp.exists(".trc"));

    // A file that cannot be written: the message, and the caller learns it (no confirmation follows).
    p.t.dialogs.clear();
    // The test never creates the folder manca, so the write fails. Comparing the whole dialog list
    // also rules out a confirmation.
    EXPECT_FALSE(p.window().SaveImportLayout(p.t.tmp.file("manca/x.trc"), false));
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{"Try - Catch WriteIniFile"});
}
