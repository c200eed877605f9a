/*
 * Drives the unit, consumption and language choices against in-memory settings and a temporary
 * folder, first directly and then through the button and lists of the form. A unit choice goes to
 * the settings object, a consumption choice flips its flag, and a language choice rewrites
 * linguadef.txt. Each test then reads three traces: the stored state, the boxes shown in order,
 * and whether the program was asked to end. Unit and language choices ask for that end; the
 * consumption choice does not.
 */
#include "messages/NationalSettings.h"

#include "messages/MessageFile.h"
#include "messages/NationalSettingsControls.h"

#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtTest/QTest>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

using namespace messages;

namespace {

// The settings the choices touch, as the program's settings object holds them.
struct HeldSettings final : UnitSettings {
    UnitNames held;
    bool per100 = false;
    UnitNames units() const override { return held; }
    void setUnits(const UnitNames& u) override { held = u; }
    // Reports success every time, so no test here meets units that could not be kept.
    platform::Status unitsKept() const override { return platform::success(); }
    bool litresPer100() const override { return per100; }
    void setLitresPer100(bool on) override { per100 = on; }
};

const QString kRestart = QStringLiteral("I paramentri nazionali sono stati aggiornati. \nRiavviare il programma.");

// The choices are built from the members above them, and members are initialised in declaration
// order, so they must stay last. The two texts are set after the choices exist, which works
// because a text is looked up only when a box is shown.
struct Fixture {
    support::TestServices s;
    MessageTable table;
    HeldSettings settings;
    NationalSettings choices{s.tmp.folder(), s.dialogs, s.end, table, settings};
    Fixture() {
        table.set(3, QStringLiteral("Errore"));
        table.set(380, kRestart);
    }
};

}  // namespace

// The names are stored padded to fixed widths of 6, 3, 10 and 3 characters: "L." is held as "L. "
// and "Miles" gets five blanks.
TEST(NationalSettings, UnitChoiceWritesTheFourNamesAndEnds) {
    struct Case { int item; UnitNames names; };
    const Case cases[] = {
        {0, {QStringLiteral("Litri "), QStringLiteral("L. "), QStringLiteral("Chilometri"), QStringLiteral("Km ")}},
        {2, {QStringLiteral("Gallon"), QStringLiteral("G. "), QStringLiteral("Miles     "), QStringLiteral("Mil")}},
        {3, {QStringLiteral("Pint  "), QStringLiteral("P. "), QStringLiteral("Miles     "), QStringLiteral("Mil")}},
        {4, {QStringLiteral("Quarts"), QStringLiteral("Q. "), QStringLiteral("Miles     "), QStringLiteral("Mil")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A new fixture for each case, so that boxes and an end request from one choice cannot
        // satisfy the checks of the next.
        Fixture f;
        f.choices.chooseUnits(unitItems().at(c.item));
        EXPECT_EQ(f.settings.held, c.names);
        EXPECT_EQ(f.s.dialogs.texts(), QStringList{kRestart});
        EXPECT_TRUE(f.s.end.requested());
    }
}

TEST(NationalSettings, ConsumptionChoiceFlipsTheFlagAndGoesOn) {
    Fixture f;
    f.settings.held = UnitNames::fromStored(QStringLiteral("Litri"), QStringLiteral("L."),
                                            QStringLiteral("Chilometri"), QStringLiteral("Km"));
    // The items are put together from the padded names, which is why a blank follows each unit:
    // "Km " + "/" + "Litri " for distance per volume, "Litri " + "/100" + "Km " for the other.
    EXPECT_EQ(f.choices.consumptionItems(), (QStringList{QStringLiteral("Km /Litri "), QStringLiteral("Litri /100Km ")}));
    // The index is the position in consumptionItems(): 1 sets the per-100 flag and 0 clears it.
    // The box repeats the item chosen.
    f.choices.chooseConsumption(1);
    EXPECT_TRUE(f.settings.per100);
    f.choices.chooseConsumption(0);
    EXPECT_FALSE(f.settings.per100);
    EXPECT_EQ(f.s.dialogs.texts(), (QStringList{QStringLiteral("Litri /100Km "), QStringLiteral("Km /Litri ")}));
    EXPECT_FALSE(f.s.end.requested());
}

TEST(NationalSettings, LanguageChoiceCopiesTheFileAsTextOverTheOverride) {
    Fixture f;
    // Three line shapes in one file: a bare LF, a CR LF, and a last line with no end. The byte
    // \xe8 is not ASCII and must reach the copy unchanged.
    f.s.tmp.write(QStringLiteral("ENGLISH.LIN"), "* English\n00003-Error \xe8\r\n01310-X=Report");
    f.s.tmp.write(QStringLiteral("notes.txt"), "x");
    EXPECT_EQ(f.choices.languageFiles(), QStringList{QStringLiteral("ENGLISH.LIN")});  // italiano.lin not written here

    f.choices.chooseLanguage(QStringLiteral("ENGLISH.LIN"));
    // The last line had no end: the copy ends it, like every other line.
    EXPECT_EQ(f.s.tmp.read(QStringLiteral("linguadef.txt")), QByteArray("* English\r\n00003-Error \xe8\r\n01310-X=Report\r\n"));
    EXPECT_EQ(f.s.dialogs.texts(), QStringList{kRestart});
    EXPECT_TRUE(f.s.end.requested());
}

TEST(NationalSettings, UnreadableLanguageEmptiesTheOverrideAndSaysError) {
    Fixture f;
    // An earlier override is in place, so the test can tell an emptied file from one left alone.
    // With it emptied, the next start has no foreign texts to lay over the Italian ones.
    f.s.tmp.write(QStringLiteral("linguadef.txt"), "00003-Error\r\n");
    f.choices.chooseLanguage(QStringLiteral("gone.lin"));
    EXPECT_EQ(f.s.tmp.read(QStringLiteral("linguadef.txt")), QByteArray());
    EXPECT_EQ(f.s.dialogs.texts(), (QStringList{QStringLiteral("Errore"), kRestart}));
    EXPECT_TRUE(f.s.end.requested());
}

// A language file with a bad sector is not copied in part: the Italian texts, and the file and the reason told.
TEST(NationalSettings, LanguageWithAReadErrorIsToldAndNotCopiedInPart) {
    Fixture f;
    f.s.tmp.write(QStringLiteral("ENGLISH.LIN"), "00003-Error\r\n00004-Date set\r\n");
    {
        // The first line, "00003-Error\r\n", is 13 bytes long, so the fault strikes just after one
        // good line. A copy that kept what it had read would leave that line in linguadef.txt.
        const support::FileFault bad(QStringLiteral("ENGLISH.LIN"), support::FileFault::Read, 13);
        f.choices.chooseLanguage(QStringLiteral("ENGLISH.LIN"));
    }
    EXPECT_EQ(f.s.tmp.read(QStringLiteral("linguadef.txt")), QByteArray());
    const QStringList boxes = f.s.dialogs.texts();
    // The reason comes first, then the same two boxes as for a language file that cannot be found.
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[0].contains(QLatin1String("ENGLISH.LIN")) &&
                boxes[0].contains(support::FileFault::reason(support::FileFault::Read)))
        << boxes[0].toStdString();
    EXPECT_EQ(boxes.mid(1), (QStringList{QStringLiteral("Errore"), kRestart}));
}

TEST(NationalSettingsControls, ButtonTogglesTheListsAndAClickChoosesUnits) {
    Fixture f;
    // The one language file in the folder, hence the count of 1 in the languages list below.
    f.s.tmp.write(QStringLiteral("italiano.lin"), "* x\r\n");
    QWidget window;
    auto* button = new QToolButton(&window);
    auto* languages = new QListWidget(&window);
    auto* units = new QListWidget(&window);
    auto* consumption = new QListWidget(&window);
    NationalSettingsControls controls(f.choices, *button, *languages, *units, *consumption);
    // Showing a window also shows its children unless they were hidden explicitly, so the check
    // after it proves that the controls hid the lists themselves.
    window.show();
    EXPECT_TRUE(languages->isHidden() && units->isHidden() && consumption->isHidden());

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(languages->isHidden() || units->isHidden() || consumption->isHidden());
    EXPECT_EQ(languages->count(), 1);
    EXPECT_EQ(consumption->count(), 2);
    EXPECT_EQ(units->count(), 5);
    // Opening the lists selects no unit; a choice must come from a click.
    EXPECT_EQ(units->currentRow(), -1);

    // Closing the lists without a click on an item chooses nothing, so no box appears.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(languages->isHidden() && units->isHidden() && consumption->isHidden());
    EXPECT_TRUE(f.s.dialogs.texts().isEmpty());

    QTest::mouseClick(button, Qt::LeftButton);
    // A list view takes its mouse events on the viewport, and visualItemRect gives coordinates in
    // it. Row 3 is the pints item, as in the unit test above.
    QTest::mouseClick(units->viewport(), Qt::LeftButton, {}, units->visualItemRect(units->item(3)).center());
    EXPECT_EQ(f.settings.held.unit, QStringLiteral("Pint  "));
    EXPECT_TRUE(f.s.end.requested());
}

// The copy of a language file of LF line ends takes a CR a line more: a copy past the bound of a message file would
// be refused by every later start, so the choice refuses it now (the Italian texts, the file and the bound told).
TEST(NationalSettings, ALanguageWhoseCopyPassesTheBoundIsRefused) {
    const QByteArray line = "00003-Error\n";
    // A line takes 12 bytes in the source and 13 in the copy. The division gives the most lines
    // whose copy still fits, and the second count is one more. With a bound of 1000, 76 lines copy
    // to 988 bytes and are accepted; 77 copy to 1001 and are refused, though their source is only
    // 924.
    for (const qint64 lines : {kLargestMessageFile / (line.size() + 1), kLargestMessageFile / (line.size() + 1) + 1}) {
        SCOPED_TRACE(lines);
        Fixture f;
        f.s.tmp.write(QStringLiteral("ENGLISH.LIN"), line.repeated(lines));
        f.choices.chooseLanguage(QStringLiteral("ENGLISH.LIN"));
        const qint64 copied = lines * (line.size() + 1);
        if (copied <= kLargestMessageFile) {
            EXPECT_EQ(f.s.tmp.read(QStringLiteral("linguadef.txt")).size(), copied);
            EXPECT_EQ(f.s.dialogs.texts(), QStringList{kRestart});
            continue;
        }
        // Refused means emptied, not cut at the bound: no part of the language is left in the
        // override.
        EXPECT_EQ(f.s.tmp.read(QStringLiteral("linguadef.txt")), QByteArray());
        const QStringList boxes = f.s.dialogs.texts();
        ASSERT_EQ(boxes.size(), 3);
        EXPECT_TRUE(boxes[0].contains(QString("ENGLISH.LIN: file troppo grande (%1 byte in copia, al massimo %2)")
                                          .arg(copied)
                                          .arg(kLargestMessageFile)))
            << boxes[0].toStdString();
        EXPECT_EQ(boxes.mid(1), (QStringList{QStringLiteral("Errore"), kRestart}));
    }
}
