// The window's creation (texts on the real controls, the edition of hardware.txt) and its tools: language
// choice, printing, copying and the about box.
#include "companion/CompanionCaptions.h"
#include "companion/TAboutBox.h"

#include "CompanionFixture.h"
#include "FieldInput.h"
#include "Printing.h"
#include "WindowLayout.h"
#include "WindowKeyChecks.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

using support::CompanionFixture;

namespace {
using WindowTools = CompanionFixture;
}

TEST_F(WindowTools, CreationPutsTheTextsOnEveryNamedControl) {
    auto& f = create();
    EXPECT_TRUE(companion::applyCaptions(f, f.messages()).isEmpty())
        << companion::applyCaptions(f, f.messages()).join(", ").toStdString();
    EXPECT_EQ(find<QPushButton>("BitBtnRapportoCarichi")->text(), "Storico");
    EXPECT_EQ(find<QLabel>("LabelTredici")->text(), "Aggiornata al:");
    EXPECT_EQ(find<QPushButton>("GetButton")->text(), "Acquisizione Dati");
    EXPECT_EQ(find<QPushButton>("SpeedButtonStampante")->toolTip(), "Stampa il contenuto della finestra");
    EXPECT_EQ(find<QPlainTextEdit>("Memo2")->toPlainText(), f.messages().text(1047));
    EXPECT_TRUE(f.messages().text(1047).contains(" \nil valore attuale"));
    EXPECT_EQ(f.windowTitle(), "VireoOnLine");
    EXPECT_EQ(f.edition(), "Vireo");
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());

    // A language file whose captions stop early: the controls after the last number keep their design texts.
    ts.tmp.write("linguadefvol.txt", "01015-Forms.THttpTestForm.Panel1.GetButton.Caption=Download\r\n");
    create();
    EXPECT_EQ(find<QPushButton>("GetButton")->text(), "Download");
}

// The pump and tag fields take digits only, by keys and by paste, and no field the window shows keeps a pasted
// line end (the settings, the lists and the tank names it writes are files of lines).
TEST_F(WindowTools, FieldsTakeOnlyWhatTheyHoldAndNoLineEnd) {
    auto& f = create();
    EXPECT_EQ(support::digitFieldFaults(f, {"MaskEditPompa", "MaskEditNumero", "MaskEditCist1Write"}), QStringList());
    support::showLaidOut(f);
    EXPECT_EQ(support::pastedLineEndFaults(f), QStringList());
}

TEST_F(WindowTools, HardwareFileNamesTheEdition) {
    ts.tmp.write("hardware.txt", "TARN TQ55\r\n");
    auto& f = create();
    EXPECT_EQ(f.edition(), "TARN TQ55\n");  // the line end is part of the text, as the main program reads it
    EXPECT_TRUE(find<QWidget>("Image1")->isHidden());
    EXPECT_FALSE(find<QWidget>("Image2")->isHidden());
    EXPECT_EQ(f.windowTitle(), "TARN TQ55\n On Line");

    ts.tmp.write("hardware.txt", "Vireo");
    auto& g = create();
    EXPECT_EQ(g.edition(), "Vireo");
    EXPECT_EQ(g.windowTitle(), "VireoOnLine");
    g.createAboutBox();
    EXPECT_FALSE(g.aboutBox()->findChild<QWidget*>("ProductName")->isHidden());
    g.aboutBox()->openDownloadPage();
    ASSERT_EQ(ts.urls.opened.size(), 1);
    EXPECT_TRUE(ts.urls.opened[0].startsWith("http://" + hosts[0] + "/"));
}

TEST_F(WindowTools, ChoosingALanguageCopiesItOverTheOverride) {
    auto& f = create();
    ts.tmp.write("english.vol", "00003-waiting...\r\n");
    click("SpeedButtonLingua");
    auto* list = find<QListWidget>("ListBoxLingua");
    ASSERT_FALSE(list->isHidden());
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    EXPECT_EQ(names, QStringList({"english.vol", "italiano.vol"}));

    f.listBoxLinguaClick("italiano.vol");
    EXPECT_EQ(ts.tmp.read("linguadefvol.txt"), ts.tmp.read("italiano.vol"));
    EXPECT_EQ(ts.dialogs.texts(), QStringList({f.messages().text(60)}));
    EXPECT_TRUE(ts.end.requested());
    EXPECT_TRUE(list->isHidden());

    // A file gone since the list was made: message 59, the override stays, the program goes on.
    ts.dialogs.clear();
    ts.tmp.write("linguadefvol.txt", "00003-old\r\n");
    auto& g = create();
    ts.dialogs.clear();
    g.listBoxLinguaClick("gone.vol");
    EXPECT_EQ(ts.tmp.read("linguadefvol.txt"), "00003-old\r\n");
    EXPECT_EQ(ts.dialogs.texts(), QStringList({g.messages().text(59)}));
}

TEST_F(WindowTools, ALanguageFileThatIsALinkIsNotCopied) {
    // The override is the installation's: a link planted among the language files copies nothing into it.
    ts.tmp.write("precious.txt", "00003-segreto\r\n");
    ASSERT_TRUE(QFile::link(ts.tmp.file("precious.txt"), ts.tmp.file("english.vol")));
    ts.tmp.write("linguadefvol.txt", "00003-old\r\n");
    auto& f = create();
    ts.dialogs.clear();
    f.listBoxLinguaClick("english.vol");
    EXPECT_EQ(ts.tmp.read("linguadefvol.txt"), "00003-old\r\n");
    EXPECT_EQ(ts.dialogs.texts(), QStringList({f.messages().text(59)}));
}

TEST_F(WindowTools, PrintingTriesAgainWithoutTheHeadingThenGivesUp) {
    auto& f = create();
    QList<QStringList> printed;
    int failures = 0;
    f.setPrinter([&](const QStringList& lines, const QString& title) -> platform::Status {
        EXPECT_EQ(title, "VirOnLine");
        printed << lines;
        if (failures > 0) {
            --failures;
            return platform::failure(platform::Fault::WriteFailed, QStringLiteral("printer error"));
        }
        return platform::success();
    });
    auto* memo = find<QPlainTextEdit>("DocumentMemo");
    memo->setPlainText("one line only");
    click("SpeedButtonStampante");
    EXPECT_TRUE(printed.isEmpty());

    memo->setPlainText("first\nsecond");
    failures = 1;
    click("SpeedButtonStampante");
    ASSERT_EQ(printed.size(), 2);
    EXPECT_EQ(printed[0].mid(0, 3), QStringList({"first", "second", QString(55, '-')}));
    EXPECT_TRUE(printed[0][3].startsWith("VOL - Report stampato il "));
    EXPECT_EQ(printed[1], QStringList({"first", "second"}));
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());

    failures = 2;
    click("SpeedButtonStampante");
    EXPECT_EQ(ts.dialogs.texts(), QStringList({"Impossibile effettuare la stampa"}));
}

TEST_F(WindowTools, CopyTellsTheUser) {
    create();
    find<QPlainTextEdit>("DocumentMemo")->setPlainText("a\nb");
    click("SpeedButton1");
    ASSERT_EQ(ts.dialogs.texts().size(), 1);
    EXPECT_TRUE(ts.dialogs.texts()[0].startsWith("Il contenuto della finestra \u00e8 stato copiato"));
}

// Both windows under the user's keys and the window system's close: neither names a default or cancel button, and
// Esc never ends the program from its main window.
TEST_F(WindowTools, EnterEscAndTheCloseIconAsDesigned) {
    auto& f = start();
    f.createAboutBox();
    for (const auto& [window, design] :
         {std::pair<QWidget*, support::KeyDesign>{f.aboutBox(), {"AboutBox"}}, {&f, {"HttpTestForm", "", "", false}}}) {
        const QStringList faults = support::keyFaults(*window, design);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n")).toStdString();
    }
}
