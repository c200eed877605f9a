/*
 * Drives the import layout window inside a running program, first through its sample line and then
 * through whole files. Each test fills the window's fields, so the layout under test is whatever
 * those fields hold when a line is decoded. Results are read back from the window's labels, from
 * its log, from the scripted dialogs and from the converted file, which takes the chosen file's
 * name plus "_".
 */
#include "external/TFormConvertiEsterni.h"

#include "Printing.h"
#include "RunningProgram.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

namespace {

struct Program : support::RunningProgram {
    Program() {
        start();
        // Whatever boxes the start showed are dropped here, because a later test compares the
        // whole list of dialog texts.
        t.dialogs.clear();
        // A "dal" field holds a first position counted from 1 and an "al" field a length, not an
        // end: dalAnno 005 with alAnno 2 takes characters 5-6, "23".
        for (const auto& [k, v] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"dalGiorno", "001"}, {"dalMese", "003"}, {"dalAnno", "005"}, {"alAnno", "2"}, {"dalOre", "007"},
                 {"dalMinuti", "009"}, {"dalTarga", "011"}, {"dalKm", "018"}, {"dalLitri", "024"}, {"dalDecimi", "029"},
                 {"alDecimi", "2"}})
            window().field(QLatin1String(k))->setText(QLatin1String(v));
    }
    TFormConvertiEsterni& window() { return *ctx.windows().formConvertiEsterni; }
    QString log() { return support::control<QPlainTextEdit>(window(), "RichEditLog")->toPlainText(); }
};

const QByteArray kGood = "1205230815AB123CD0123450045,50";
// The 90 stands nowhere in kGood: the pump comes from settings the constructor leaves alone. The
// year 23 is written out as 2023.
const QByteArray kRecord = "12/05/2023;08:15;90;AB123CD;012345;0045,50";

}  // namespace

TEST(ExternalConversion, PreviewFollowsTheSampleLine) {
    Program p;
    auto* sample = p.window().field("RigaEsempio");
    sample->setText(kGood);
    EXPECT_EQ(support::control<QLabel>(p.window(), "LabelRigaFile")->text(), kRecord);
    EXPECT_EQ(support::control<QLabel>(p.window(), "LabelTarga")->text(), "AB123CD");
    EXPECT_EQ(support::control<QPushButton>(p.window(), "ButtonTest")->text(), "Decodifica riga");
    // The cursor counts from 0 and the label from 1, so 11 is shown as 12, the number to type into
    // a position field.
    sample->setCursorPosition(11);
    EXPECT_EQ(support::control<QLabel>(p.window(), "LabelCursore")->text(), "(posizione:12)");

    // A separated-fields layout writes the cleaned line and the positions back into the window.
    support::control<QRadioButton>(p.window(), "RadioButtonCampi")->setChecked(true);
    p.window().field("campoTarga")->setText("003");
    sample->setText("12/05/2023;8:15;AB 123 cd;12.345;1.045,5");
    EXPECT_EQ(sample->text(), "12/05/2023;8:15;AB123cd;12.345;1.045,5")
        << support::control<QPushButton>(p.window(), "ButtonTest")->text().toStdString();
    // Counted in the cleaned line: ten characters of date, a separator, "8:15" and another
    // separator put the plate at 17.
    EXPECT_EQ(p.window().field("dalTarga")->text(), "017");
    EXPECT_EQ(p.window().field("NumeroCampi")->text(), "5");
}

TEST(ExternalConversion, LineEndsAlikeShortLinesSkippedLastLineCounted) {
    for (const QByteArray& end : {QByteArray("\r\n"), QByteArray("\n"), QByteArray("\r")}) {
        SCOPED_TRACE(end.toHex().constData());
        // A new window for each line end: in a shared log the first pass's counts would still
        // satisfy the check below.
        Program p;
        // Five line ends but three records: "abc" and the empty line are skipped without counting
        // as rejected, and the last line needs no end. The day "XX" passes through, since the
        // conversion does not check dates.
        p.t.tmp.write("rif.csv", kGood + end + "abc" + end + end + "XX05230815AB123CD0123450045,50" + end + kGood);
        EXPECT_TRUE(p.window().ConvertExternalFile(p.t.tmp.file("rif.csv")).records);
        EXPECT_EQ(p.t.tmp.read("rif.csv_"), kRecord + "\r\n" + "XX/05/2023;08:15;90;AB123CD;012345;0045,50\r\n" + kRecord + "\r\n");
        EXPECT_TRUE(p.log().contains("Righe valide:3\nRighe scartate:0\nCreato file:" + p.t.tmp.file("rif.csv_")));
    }
}

TEST(ExternalConversion, NothingDecodableGivesAnEmptyFileAndNoMessage) {
    Program p;
    p.window().field("caratteriFissi")->setText("ZZ");
    // The text "ZZ" is now required at position 1, where both lines have "12", so both are
    // rejected and logged, yet the output file is still created.
    p.window().field("dalCaratteriFissi")->setText("001");
    p.t.tmp.write("rif.txt", kGood + "\r\n" + kGood + "\r\n");
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.window().ButtonGoClick();
    EXPECT_EQ(p.t.tmp.read("rif.txt_"), "");
    EXPECT_EQ(p.log().count("Scartata:" + QString(kGood)), 2);
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{"Tracciato1 (*.*)"});  // only the file choice, with its filter

    // A file that cannot be opened is logged, nothing else.
    EXPECT_FALSE(p.window().ConvertExternalFile(p.t.tmp.file("manca.txt")).records);
    EXPECT_TRUE(p.log().contains("manca.txt"));

    // The good layout: GO! confirms, naming the file it made beside the earlier run's, which stays as it was.
    p.window().field("caratteriFissi")->setText("");
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.window().ButtonGoClick();
    EXPECT_EQ(p.t.dialogs.texts().last(), "Importazione terminata, creato file:" + p.t.tmp.file("rif.txt") + "_2");
    EXPECT_EQ(p.t.tmp.read("rif.txt_"), "");
    EXPECT_EQ(p.t.tmp.read("rif.txt_2"), kRecord + "\r\n" + kRecord + "\r\n");
}
