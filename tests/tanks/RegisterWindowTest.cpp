// The tank register window in the whole program over real files: modes, deliveries, deletion, periods, the
// one-shot entry, tank names, the notice and the CSV export.
#include "tanks/TFormInfo.h"
#include "tanks/TFormStoricoCisterne.h"
#include "tanks/TankNames.h"

#include "FieldInput.h"
#include "FileFault.h"
#include "LineEnds.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

const QDateTime kNow(QDate(2024, 3, 13), QTime(10, 45, 20));

struct Program : support::RunningProgram {
    explicit Program(const QByteArray& settings = "InfoStoricoCisterne=NO\r\n", const QString& argument = {}) {
        t.clock.set(kNow);
        setArgument(argument);
        start(settings);
    }
    TFormStoricoCisterne& window() { return *ctx.windows().formStoricoCisterne; }
    template <class W = QWidget>
    W* control(const char* name) { return support::control<W>(window(), name); }
    void press(const char* name) {
        auto* b = control<QPushButton>(name);
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    void open() {
        t.dialogs.clear();
        window().show();
    }
    QStringList column(int c) {
        auto* grid = control<QTableWidget>("StringGridStoricoCisterne");
        QStringList out;
        for (int r = 0; r < grid->rowCount(); ++r) out.append(grid->item(r, c) ? grid->item(r, c)->text() : QString());
        return out;
    }
    void selectRow(int row) {
        auto* grid = control<QTableWidget>("StringGridStoricoCisterne");
        grid->setCurrentCell(row, 0);
        emit grid->cellClicked(row, 0);
    }
    void type(const char* field, const QString& text) { control<QLineEdit>(field)->setText(text); }
    bool on(const char* name) { return control<QWidget>(name)->isEnabled(); }
    // "Nuova operazione" on the opened window, then `text` typed into the emptied quantity field.
    QLineEdit* typeNewQuantity(const QString& text) {
        open();
        press("BitBtnNuovaStorico");
        auto* quantity = control<QLineEdit>("MaskEditGiacenze");
        quantity->setFocus();
        quantity->selectAll();
        QTest::keyClicks(quantity, text);
        return quantity;
    }
};

}  // namespace

TEST(RegisterWindow, AnEmptyRegisterShowsOneBlankRowThatNothingCanDelete) {
    Program p;
    p.open();
    EXPECT_EQ(p.column(0), QStringList({""}));
    EXPECT_FALSE(p.main().isEnabled());
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), "01,Cisterna 1\r\n");
    EXPECT_EQ(p.control<QComboBox>("ComboBoxListaCisterne")->currentText(), "01,Cisterna 1");
    // A click on the blank row changes nothing.
    p.selectRow(0);
    EXPECT_TRUE(p.on("BitBtnNuovaStorico"));
    EXPECT_FALSE(p.on("BitBtnEliminaStorico"));
    p.press("BitBtnNuovaStorico");
    p.press("BitBtnAbbandinaModifiche");
    p.press("BitBtnEliminaStorico");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({"ERROR!"}));
}

// A hand-over file that cannot be set aside for its import is told with its name and reason, and waits whole for
// the next show.
TEST(RegisterWindow, AHandOverFileThatCannotBeRenamedIsToldAndKept) {
    Program p;
    const QByteArray before = "01,20240305,08,00,S,001000.00,00000,controllo\r\n";
    const QByteArray handOver = "20240306,09,15,01,A,00250.00\r\n";
    p.t.tmp.write("storicomovimenti.txt", before);
    p.t.tmp.write("tostoricocistdec.txt", handOver);
    {
        const support::FileFault stuck("tostoricocistdec.txt.import", support::FileFault::Rename);
        p.open();
        EXPECT_GT(stuck.hits(), 0);
    }
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), before);
    EXPECT_EQ(p.t.tmp.read("tostoricocistdec.txt"), handOver);
    const QString told = p.t.dialogs.texts().filter("tostoricocistdec.txt").join("|");
    EXPECT_TRUE(told.contains(support::FileFault::reason(support::FileFault::Rename))) << p.t.dialogs.texts().join("|").toStdString();

    p.press("BitBtnEsci");
    p.open();
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), before + "01,20240306,09,15,A,000250.00,00000,->VireoOnLine\r\n");
    EXPECT_FALSE(p.t.tmp.exists("tostoricocistdec.txt"));
}

TEST(RegisterWindow, ADeliveryBeforeThePeriodWidensItAndIsShown) {
    Program p;
    p.t.tmp.write("storicomovimenti.txt", "01,20240305,08,00,S,001000.00,00000,controllo\r\n");
    p.open();
    EXPECT_EQ(p.control<QDateEdit>("ComboDatePickerReportDa")->date(), QDate(2024, 2, 1));
    p.press("BitBtnNuovaStorico");
    EXPECT_TRUE(p.control<QWidget>("PanelNascondi")->isHidden());
    EXPECT_FALSE(p.on("BitBtnApportoInCisternaStorico"));
    EXPECT_TRUE(p.on("BitBtnCorreggiGiacenzaStorico"));
    p.control<QDateEdit>("DateTimePickerStoricoData")->setDate(QDate(2024, 1, 20));
    p.control<QTimeEdit>("DateTimePickerStoricoOra")->setTime(QTime(7, 9));
    auto* quantity = p.control<QLineEdit>("MaskEditGiacenze");
    quantity->setFocus();
    quantity->selectAll();
    QTest::keyClicks(quantity, "1234,5");
    p.type("EditNote", "DAS 77");
    p.press("BitBtnApportoInCisternaStorico");

    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"),
              "01,20240120,07,09,A,001234.50,00000,DAS 77\r\n01,20240305,08,00,S,001000.00,00000,controllo\r\n");
    EXPECT_EQ(p.control<QDateEdit>("ComboDatePickerReportDa")->date(), QDate(2024, 1, 20));
    EXPECT_EQ(p.control<QComboBox>("ComboBoxPeriodo")->currentIndex(), 4);
    EXPECT_EQ(p.column(2), QStringList({"20/01/2024 07:09", "05/03/2024 08:00"}));
    EXPECT_EQ(p.column(3), QStringList({"Apporto", "Verifica livello"}));
    EXPECT_EQ(p.t.tmp.read("storicoMovimentiOnline.txt").count('\n'), 2);
    EXPECT_FALSE(p.control<QWidget>("PanelNascondi")->isHidden());
    EXPECT_TRUE(p.on("BitBtnEsci"));
}

// A note pasted from a spreadsheet or a mail holds line ends: the entry keeps its words on its own line, and no
// field of the window keeps a pasted line end.
TEST(RegisterWindow, APastedNoteKeepsItsWordsOnTheEntrysLine) {
    Program p;
    p.typeNewQuantity("100");
    EXPECT_EQ(support::pastedLineEndFaults(p.window()), QStringList());
    support::paste(p.control<QLineEdit>("EditNote"), "DAS 77\r\nbolla 12\r\n");
    p.press("BitBtnApportoInCisternaStorico");
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), "01,20240313,10,45,A,000100.00,00000,DAS 77 bolla 12\r\n");
}

// A quantity typed with more decimals is rounded as written: 1,005 l is 1.01, where its nearest binary fraction
// (1.00499...) would give 1.00.
TEST(RegisterWindow, ATypedQuantityRoundsAsWritten) {
    Program p;
    p.typeNewQuantity("1,005");
    p.press("BitBtnApportoInCisternaStorico");
    EXPECT_TRUE(p.t.tmp.read("storicomovimenti.txt").contains(",A,000001.01,"))
        << p.t.tmp.read("storicomovimenti.txt").toStdString();
}

// The window names no default button: Enter in the quantity presses none (not the probe level's button, the first
// one, which would look for a level and say there is none), and the typed quantity is what the delivery stores.
TEST(RegisterWindow, EnterInTheQuantityPressesNoButton) {
    Program p;
    QLineEdit* quantity = p.typeNewQuantity("100");
    p.t.dialogs.clear();
    QTest::keyClick(quantity, Qt::Key_Return);
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(p.window().isVisible());
    p.press("BitBtnApportoInCisternaStorico");
    EXPECT_TRUE(p.t.tmp.read("storicomovimenti.txt").contains(",A,000100.00,"))
        << p.t.tmp.read("storicomovimenti.txt").toStdString();
}

// A quantity past the largest the program holds is no number: leaving the field empties it, and a delivery entered
// with it is refused, whatever other number its digits would make once they no longer fit.
TEST(RegisterWindow, ATypedQuantityPastTheRangeIsRefused) {
    const struct {
        const char* typed;
        const char* shown;  // the field after it is left
        const char* stored;  // the register line's quantity; "" for none
    } cases[] = {
        {"100000000000000000", "", ""},
        {"92233720368547759", "", ""},
        {"184467440737095517", "", ""},  // would come back round to 0.84
        {"90000000000000000", "", ""},
        {"9000000000000000", "9000000000000000.00", ""},  // a number, but no register line holds it
        {"1234,5", "1234.50", "001234.50"},
        {"999999.99", "999999.99", "999999.99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Program p;
        QLineEdit* quantity = p.typeNewQuantity(c.typed);
        QTest::keyClick(quantity, Qt::Key_Return);  // the field left
        EXPECT_EQ(quantity->text(), QString(c.shown));
        quantity->setText(c.typed);  // entered as typed, without leaving the field
        p.type("EditNote", "DAS 1");
        p.press("BitBtnApportoInCisternaStorico");
        const QByteArray stored = p.t.tmp.read("storicomovimenti.txt");
        if (*c.stored) EXPECT_TRUE(stored.contains(QByteArray(",A,") + c.stored + ",")) << stored.toStdString();
        else EXPECT_FALSE(stored.contains(",A,")) << stored.toStdString();
    }
}

TEST(RegisterWindow, ChangingAndDeletingAMovement) {
    Program p;
    p.t.tmp.write("storicomovimenti.txt", "01,20240305,08,00,A,000100.00,00000,a\r\n01,20240306,08,00,S,000900.00,00000,b\r\n");
    p.open();
    p.selectRow(0);
    EXPECT_EQ(p.control<QLineEdit>("MaskEditGiacenze")->text(), "100.00");
    EXPECT_EQ(p.control<QLineEdit>("EditNote")->text(), "a");
    EXPECT_TRUE(p.on("BitBtnModificaOperazione"));
    EXPECT_TRUE(p.on("BitBtnEliminaStorico"));

    p.press("BitBtnModificaOperazione");
    EXPECT_FALSE(p.control<QWidget>("BitBtnModificaOperazione2")->isHidden());
    EXPECT_TRUE(p.control<QWidget>("BitBtnApportoInCisternaStorico")->isHidden());
    p.type("MaskEditGiacenze", "150,25");
    p.type("EditNote", "a2");
    p.press("BitBtnModificaOperazione2");
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"),
              "01,20240305,08,00,A,000150.25,00000,a2\r\n01,20240306,08,00,S,000900.00,00000,b\r\n");

    // Cancel at the question keeps everything; OK deletes the selected movement.
    p.selectRow(1);
    p.t.dialogs.answer(platform::Dialogs::Cancel);
    p.press("BitBtnEliminaStorico");
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt").count('\n'), 2);
    p.t.dialogs.answer(platform::Dialogs::Ok);
    p.press("BitBtnEliminaStorico");
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), "01,20240305,08,00,A,000150.25,00000,a2\r\n");
    EXPECT_EQ(p.t.dialogs.shown().last().text, "Confermi la cancellazione?");
}

TEST(RegisterWindow, ClosingPutsTheMainHistoryPeriodBackWithItsTimes) {
    Program p;
    auto* from = support::control<QDateEdit>(p.main(), "DateTimePickerStoricoDal");
    auto* fromTime = support::control<QTimeEdit>(p.main(), "DateTimePickerStoricoOraDal");
    auto* to = support::control<QDateEdit>(p.main(), "DateTimePickerStoricoAl");
    auto* toTime = support::control<QTimeEdit>(p.main(), "DateTimePickerStoricoOraAl");
    from->setDate({2023, 5, 1});
    fromTime->setTime({6, 30, 15});
    to->setDate({2023, 5, 31});
    toTime->setTime({22, 10, 5});
    p.open();
    p.ctx.state().selectedTankNumber = 4;
    from->setDate({2024, 1, 1});
    toTime->setTime({23, 59});
    p.press("BitBtnEsci");
    EXPECT_FALSE(p.window().isVisible());
    EXPECT_TRUE(p.main().isEnabled());
    EXPECT_EQ(p.ctx.state().selectedTankNumber, 0);
    EXPECT_EQ(from->date(), QDate(2023, 5, 1));
    EXPECT_EQ(fromTime->time(), QTime(6, 30));
    EXPECT_EQ(to->date(), QDate(2023, 5, 31));
    EXPECT_EQ(toTime->time(), QTime(22, 10));
}

TEST(RegisterWindow, PeriodListAndStartDate) {
    Program p;
    p.open();
    auto* list = p.control<QComboBox>("ComboBoxPeriodo");
    auto* from = p.control<QDateEdit>("ComboDatePickerReportDa");
    auto* to = p.control<QDateEdit>("ComboDatePickerReportA");
    list->setCurrentIndex(2);
    EXPECT_EQ(from->date(), QDate(2024, 3, 4));
    EXPECT_EQ(to->date(), QDate(2024, 3, 10));
    list->setCurrentIndex(3);
    EXPECT_EQ(to->date(), QDate(2024, 2, 29));
    list->setCurrentIndex(4);  // the dates stay
    EXPECT_EQ(from->date(), QDate(2024, 2, 1));
    from->setDate({2024, 2, 10});
    EXPECT_EQ(to->date(), QDate(2024, 2, 29));
    EXPECT_EQ(list->currentIndex(), 4);
}

TEST(RegisterWindow, AUserWithoutChangeRightsSeesNoEntryButtons) {
    Program p;
    p.ctx.state().userLevel = "USER";
    p.open();
    for (const char* name : {"BitBtnNuovaStorico", "BitBtnModificaOperazione", "BitBtnEliminaStorico"})
        EXPECT_TRUE(p.control<QWidget>(name)->isHidden()) << name;
    p.ctx.settings().userModifica = "SI";
    p.window().hide();
    p.open();
    EXPECT_FALSE(p.control<QWidget>("BitBtnNuovaStorico")->isHidden());
}

TEST(RegisterWindow, OneShotEntryNeedsTheDocumentAndEndsAfterTheDelivery) {
    Program p("InfoStoricoCisterne=NO\r\n", "storcist");
    p.main().show();
    EXPECT_TRUE(p.window().isVisible());  // shown at the end of the main window's start
    for (const char* name : {"BitBtnCorreggiGiacenzaStorico", "BitBtnEsci", "BitBtnLivDaSonda"})
        EXPECT_TRUE(p.control<QWidget>(name)->isHidden()) << name;
    auto* quantity = p.control<QLineEdit>("MaskEditGiacenze");
    quantity->selectAll();
    QTest::keyClicks(quantity, "500");
    p.t.dialogs.clear();
    p.press("BitBtnApportoInCisternaStorico");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({"Inserire il numero di DAS!"}));
    EXPECT_FALSE(p.t.tmp.exists("storicomovimenti.txt"));
    EXPECT_FALSE(p.t.end.requested());

    p.type("EditNote", "DAS 9");
    p.press("BitBtnApportoInCisternaStorico");
    EXPECT_EQ(p.t.dialogs.texts().last(), "Apporto inserito correttamente");
    EXPECT_TRUE(p.t.end.requested());
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), "01,20240313,10,45,A,000500.00,00000,DAS 9\r\n");
}

// Every way out of the one-delivery start ends the program, storing nothing: Esc and the close icon (or Alt+F4) go
// through the window's close, which saves the register, hides the window and gives the main window back.
TEST(RegisterWindow, OneShotEntryEndsByEveryWayOut) {
    const struct {
        const char* name;
        std::function<void(Program&)> leave;
        bool closes;
    } ways[] = {
        {"Esc in the quantity",
         [](Program& p) { QTest::keyClick(p.control<QLineEdit>("MaskEditGiacenze"), Qt::Key_Escape); }, true},
        {"close icon", [](Program& p) { p.window().windowHandle()->close(); }, true},
        {"Abbandona le modifiche", [](Program& p) { p.press("BitBtnAbbandinaModifiche"); }, false},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Program p("InfoStoricoCisterne=NO\r\n", "storcist");
        p.main().show();
        ASSERT_TRUE(p.window().isVisible());
        auto* quantity = p.control<QLineEdit>("MaskEditGiacenze");
        quantity->setFocus();
        quantity->selectAll();
        QTest::keyClicks(quantity, "500");
        way.leave(p);
        EXPECT_TRUE(p.t.end.requested());
        EXPECT_NE(p.window().isVisible(), way.closes);
        EXPECT_EQ(p.main().isEnabled(), way.closes);
        EXPECT_FALSE(p.t.tmp.read("storicomovimenti.txt").contains("000500.00"));
    }
}

TEST(RegisterWindow, TankNamesAddRenameAndRemoveLeaveTheRegisterAlone) {
    Program p;
    p.t.tmp.write("listacisterne.txt", "01,Gasolio\r\n\r\n\r\n02,Benzina\r\n05,Urea\r\n");
    p.t.tmp.write("storicomovimenti.txt", "05,20240305,08,00,A,000100.00,00000,a\r\n");
    p.open();
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), "01,Gasolio\r\n02,Benzina\r\n05,Urea\r\n");
    p.t.dialogs.type("AdBlue");
    p.control<QToolButton>("SpeedButtonAggiungiCisterna")->click();
    EXPECT_EQ(p.t.dialogs.shown().last().text, "Descrizione per la cisterne 04:");
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), "01,Gasolio\r\n02,Benzina\r\n04,AdBlue\r\n05,Urea\r\n");

    // Choose tank 05 and remove its name: its movements stay.
    auto* tanks = p.control<QComboBox>("ComboBoxListaCisterne");
    tanks->setCurrentIndex(3);
    emit tanks->activated(3);
    EXPECT_EQ(p.column(1), QStringList({"a"}));
    p.t.dialogs.answer(platform::Dialogs::Ok);
    p.control<QToolButton>("SpeedButtonEliminaCisterna")->click();
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), "01,Gasolio\r\n02,Benzina\r\n04,AdBlue\r\n");
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), "05,20240305,08,00,A,000100.00,00000,a\r\n");
}

// Tank names another editor saved: each line is one tank whatever the lines end with, and renaming one writes its
// line alone, every other name kept, in CR LF lines.
TEST(RegisterWindow, TankNamesAreReadLineByLineWhateverTheirLinesEndWith) {
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        Program p;
        p.t.tmp.write("listacisterne.txt", support::withLineEnds({"01,GASOLIO", "02,BENZINA", "05,UREA"}, ends));
        p.open();
        auto* tanks = p.control<QComboBox>("ComboBoxListaCisterne");
        ASSERT_EQ(tanks->count(), 3);
        tanks->setCurrentIndex(0);
        emit tanks->activated(0);
        p.t.dialogs.type("DIESEL");
        p.control<QToolButton>("SpeedButtonModificaListaCisterne")->click();
        EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), "01,DIESEL\r\n02,BENZINA\r\n05,UREA\r\n");
        EXPECT_EQ(tanks->itemText(1), "02,BENZINA");
        EXPECT_EQ(tanks->itemText(2), "05,UREA");
    }
}

// The rename box shows a name cut to 100 characters: Cancel, or OK on it as shown, changes no name and writes
// nothing, and the rename of another tank keeps the longer name whole.
TEST(RegisterWindow, ALongTankNameStaysWholeThroughRenames) {
    const QByteArray longName(130, 'L');
    const QByteArray file = "01," + longName + "\r\n02,Benzina\r\n";
    Program p;
    p.t.tmp.write("listacisterne.txt", file);
    p.open();
    auto* tanks = p.control<QComboBox>("ComboBoxListaCisterne");
    const auto rename = [&](int entry, const std::function<void()>& answer) {
        tanks->setCurrentIndex(entry);
        emit tanks->activated(entry);
        p.t.dialogs.clear();
        answer();
        p.control<QToolButton>("SpeedButtonModificaListaCisterne")->click();
    };
    rename(0, [&] { p.t.dialogs.cancel(); });
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].value, QString(longName.left(100)));
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), file);
    rename(0, [&] { p.t.dialogs.type(QString(longName.left(100))); });
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), file);
    EXPECT_EQ(tanks->itemText(0), "01," + QString(longName));
    rename(1, [&] { p.t.dialogs.type("Diesel"); });
    EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), "01," + longName + "\r\n02,Diesel\r\n");
}

// Two stations: the window shown, another station's change of the tank names, then this window's. Both stay, every
// number once; a name the other station changed keeps its change and is told.
TEST(RegisterWindow, ANameChangeGoesOntoTheTankNamesAsTheyAreNow) {
    enum class Act { Add, Rename, Remove };
    struct Case {
        const char* name;
        Act act;
        std::function<void(tanks::TankNames&)> other;
        QByteArray after;
        const char* told;  // a text of the box, or none
    };
    const Case cases[] = {
        {"both add: the next free number", Act::Add, [](auto& n) { ASSERT_TRUE(n.set("03", "Urea").ok()); },
         "01,Gasolio\r\n02,Benzina\r\n03,Urea\r\n04,AdBlue\r\n", "numero 04"},
        {"remove keeps their add", Act::Remove, [](auto& n) { ASSERT_TRUE(n.set("03", "Urea").ok()); },
         "01,Gasolio\r\n03,Urea\r\n", nullptr},
        {"rename of a name they renamed", Act::Rename, [](auto& n) { ASSERT_TRUE(n.set("02", "Super").ok()); },
         "01,Gasolio\r\n02,Super\r\n", "listacisterne.txt"},
        {"remove of a name they renamed", Act::Remove, [](auto& n) { ASSERT_TRUE(n.set("02", "Super").ok()); },
         "01,Gasolio\r\n02,Super\r\n", "listacisterne.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.t.tmp.write("listacisterne.txt", "01,Gasolio\r\n02,Benzina\r\n");
        p.open();
        {
            tanks::TankNames other(p.t.tmp.folder());
            ASSERT_TRUE(other.load("x").ok());
            c.other(other);
        }
        auto* tanks = p.control<QComboBox>("ComboBoxListaCisterne");
        if (c.act != Act::Add) {
            tanks->setCurrentIndex(1);
            emit tanks->activated(1);
        }
        p.t.dialogs.clear();
        if (c.act == Act::Add) {
            p.t.dialogs.type("AdBlue");
            p.control<QToolButton>("SpeedButtonAggiungiCisterna")->click();
        } else if (c.act == Act::Rename) {
            p.t.dialogs.type("Diesel");
            p.control<QToolButton>("SpeedButtonModificaListaCisterne")->click();
        } else {
            p.t.dialogs.answer(platform::Dialogs::Ok);
            p.control<QToolButton>("SpeedButtonEliminaCisterna")->click();
        }
        EXPECT_EQ(p.t.tmp.read("listacisterne.txt"), c.after);
        const QStringList told = c.told ? p.t.dialogs.texts().filter(c.told) : QStringList();
        EXPECT_EQ(told.size(), c.told ? 1 : 0) << p.t.dialogs.texts().join("|").toStdString();
        // The list shows the file as saved.
        QStringList shown;
        for (int i = 0; i < tanks->count(); ++i) shown << tanks->itemText(i);
        EXPECT_EQ(shown.join("\r\n") + "\r\n", QString(c.after));
    }
}

TEST(RegisterWindow, TheNoticeFollowsTheLanguageAndItsCheckBoxIsSavedAtExit) {
    Program p("");
    p.ctx.messages().set(655, "EN");
    p.open();
    EXPECT_FALSE(p.ctx.windows().formInfo->isVisible());
    p.window().hide();

    p.ctx.messages().set(655, "IT");
    p.open();
    auto& info = *p.ctx.windows().formInfo;
    ASSERT_TRUE(info.isVisible());
    support::control<QCheckBox>(info, "CheckBox1")->click();
    EXPECT_FALSE(info.isVisible());
    p.window().hide();
    p.open();
    EXPECT_FALSE(info.isVisible());
    p.main().formDestroy();
    EXPECT_TRUE(p.t.tmp.read("winvirfree.ini").contains("InfoStoricoCisterne=NO\r\n"));
}

TEST(RegisterWindow, CsvExportOfTheShownMovements) {
    Program p("InfoStoricoCisterne=NO\r\nIntestazioneXLS=SI\r\n");
    p.ctx.state().localeDecimalSeparator = ",";
    p.t.tmp.write("listacisterne.txt", "01,Gasolio; nord\r\n");
    p.t.tmp.write("storicomovimenti.txt", "01,20240305,08,00,A,001234.50,00000,DAS;77\r\n");
    p.open();
    p.control<QToolButton>("SpeedButtonExcel")->click();
    const QString csv = p.ctx.settings().localTmpFiles + "report.csv";
    EXPECT_EQ(p.t.urls.opened, QStringList({csv}));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "DATA;ORA;NOTE;OPERAZ;LITRI;NCISTERNA;DESCRIZIONE\r\n"
                           "05/03/2024;08:00;DAS,77;Apporto;001234,50;01;Gasolio, nord;\r\n");
    f.close();

    // A report.csv that cannot be written: message 722, nothing opened.
    QFile::remove(csv);
    QDir().mkpath(csv);
    p.t.urls.opened.clear();
    p.control<QToolButton>("SpeedButtonExcel")->click();
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(722));
    EXPECT_TRUE(p.t.urls.opened.isEmpty());
}

// The tank report carries its stock in whole hundredths: thousands of refuellings of 9.99 l or 10.57 l leave every
// row of the window and of report.csv, the start line and the totals on the exact stock, as 10.00 l always did.
TEST(RegisterWindow, TheTankReportCarriesItsStockInExactHundredths) {
    struct Case {
        const char* name;
        const char* check;      // the level check of 29/02/2024 23:59
        const char* litres;     // each refuelling's
        int count, perDay;      // refuellings from 01/03/2024 00:00 on, perDay of them a day
        int fromDay;            // the report's first day of March
        bool totalsOnly;
        QList<std::pair<int, const char*>> rows;  // a listed refuelling (from 1) and the stock after it
        const char *start, *end;
    };
    const Case cases[] = {
        {"9.99 l", "099999.99", "0009.99", 2000, 72, 1, false,
         {{1, "+99990.00"}, {1912, "+80899.11"}, {2000, "+80019.99"}}, "99999.99", "80019.99"},
        {"9.99 l, totals only", "099999.99", "0009.99", 2000, 72, 1, true, {}, "99999.99", "80019.99"},
        {"9.99 l from 28/03", "099999.99", "0009.99", 2000, 72, 28, false, {{1, "+80569.44"}, {56, "+80019.99"}},
         "80579.43", "80019.99"},
        {"10.57 l", "098765.43", "0010.57", 1432, 72, 1, false, {{1432, "+83629.19"}}, "98765.43", "83629.19"},
        {"100 before the start", "098765.00", "0010.57", 150, 50, 3, false, {{50, "+97179.50"}}, "97708.00",
         "97179.50"},
        {"10.00 l", "099999.99", "0010.00", 2000, 72, 1, false, {{2000, "+79999.99"}}, "99999.99", "79999.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray archive;
        archive.reserve(c.count * 48);
        for (int i = 0; i < c.count; ++i) {
            const int minutes = (i % c.perDay) * (1440 / c.perDay);
            archive += QString::asprintf("0001,0010,%06d,01,%s,%02d,%02d,202403%02d,000\r\n", 1000 + i, c.litres,
                                         minutes / 60, minutes % 60, 1 + i / c.perDay)
                           .toLatin1();
        }
        support::RunningProgram p;
        p.t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
        p.t.tmp.write("VIREO.SAV", archive);
        p.t.tmp.write("listacisterne.txt", "01,Gasolio\r\n");
        p.t.tmp.write("storicomovimenti.txt", QByteArray("01,20240229,23,59,S,") + c.check + ",00000,verifica\r\n");
        p.start("InfoStoricoCisterne=NO\r\n");
        ASSERT_TRUE(p.ctx.pumps().setTank(1, 1));
        p.t.dialogs.clear();
        auto& tanks = *p.ctx.windows().formStoricoCisterne;
        tanks.show();
        auto* list = support::control<QComboBox>(tanks, "ComboBoxListaCisterne");
        list->setCurrentIndex(list->findText("01,Gasolio"));
        tanks.ComboBoxListaCisterneChange();
        support::control<QDateEdit>(tanks, "ComboDatePickerReportDa")->setDate(QDate(2024, 3, c.fromDay));
        support::control<QDateEdit>(tanks, "ComboDatePickerReportA")->setDate(QDate(2024, 3, 31));
        support::control<QCheckBox>(tanks, "CheckBoxSoloTotali")->setChecked(c.totalsOnly);
        support::control<QPushButton>(tanks, "BitBtnReportCisterne")->click();
        EXPECT_TRUE(p.t.dialogs.shown().isEmpty()) << p.t.dialogs.texts().join(" | ").toStdString();

        // The window's lines and report.csv's rows: the refuellings' stocks, the start and the totals-only summary.
        QStringList lines = p.ctx.reportState().lines.lines();  // padded to 200 characters
        for (QString& l : lines)
            while (l.endsWith(' ')) l.chop(1);
        const QStringList refuellings = lines.filter(QRegularExpression("^  \\d\\d/03/2024 \\d\\d:\\d\\d  [+-]"));
        const QStringList csv = QString::fromLatin1(p.t.tmp.read("tmp/report.csv")).split("\r\n", Qt::SkipEmptyParts);
        QStringList csvStocks, summaries;
        for (const QString& row : csv) {
            const QStringList f = row.split(';');
            ASSERT_EQ(f.size(), 11) << row.toStdString();
            if (f[2] == "RIF") (f[0].trimmed().isEmpty() ? summaries : csvStocks) << f[9];
        }
        const int listed = c.totalsOnly ? 0 : c.count - (c.fromDay - 1) * c.perDay;
        ASSERT_EQ(refuellings.size(), listed);
        ASSERT_EQ(csvStocks.size(), listed);
        for (const auto& [row, stock] : c.rows) {
            EXPECT_EQ(refuellings[row - 1].mid(20, 9), stock) << row;
            EXPECT_EQ(csvStocks[row - 1], stock) << row;
        }
        EXPECT_TRUE(lines.contains(QStringLiteral("******************  +") + c.start));
        ASSERT_FALSE(csv.isEmpty());
        EXPECT_EQ(csv[0].section(';', 9, 9), QStringLiteral("+") + c.start);
        if (c.totalsOnly) {
            ASSERT_EQ(summaries.size(), 1);
            EXPECT_EQ(summaries[0], QStringLiteral("+") + c.end);
            EXPECT_TRUE(lines.contains(QString(20, ' ') + '+' + c.end + QString(36, ' ') + "-19980.00"));
        }
        // The totals: they add up to the last stock, with nothing left for the level checks.
        const auto total = [&](int message) {
            const QStringList found = lines.filter(p.ctx.messages().text(message));
            return found.size() == 1 ? found[0].mid(found[0].indexOf(':') + 2) : QString();
        };
        EXPECT_EQ(total(650), c.start);
        EXPECT_EQ(total(652), "0.00");
        EXPECT_EQ(total(651), c.end);
    }
}
