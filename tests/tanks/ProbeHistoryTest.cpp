// The probe history in VIREO.CSV: the level lookup, the probe report sections and the tank report launch of the
// register window, over lines written from the export's own layout.
#include "archive/TFormReport.h"
#include "tanks/ProbeHistory.h"
#include "tanks/TFormStoricoCisterne.h"

#include "online/OnlineCsvExport.h"

#include "FileFault.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

// One VIREO.CSV line in the printf form of the export, its second quantity at nine characters (the 180-character
// form, line feed included).
struct Csv {
    int pump = 1;
    int day = 1, month = 3, year = 24, hour = 10, minute = 0;
    double litres = 0;
    int level = 100;  // the probe level field; 9999: no calibration table
    int reading = 0;
    int flag = 0;
    const char* serviceDate = "01/03/2024";
    const char* serviceTime = "12:00";
};

QByteArray line(const Csv& c) {
    return QString::asprintf("01;%07u;%02u;%02u;%02u/%02u/20%02u;%02u:%02u;%04u;%04u;%04u;%04u;%07u;%08u;%08.2f;%03u;%03u;%08.0f;"
                             "%+08.2f;%04u;%05u;%05u;%04u;%05.4f;%+05.2f;%s;%d;%s;%s;%s",
                             42u, unsigned(c.pump), 0u, unsigned(c.day), unsigned(c.month), unsigned(c.year), unsigned(c.hour),
                             unsigned(c.minute), 7u, 12u, 0u, 0u, 1500u, 0u, c.litres, 32u, 0u, 123456.0, 99999.99,
                             unsigned(c.level), unsigned(c.reading), 0u, 0u, 0.0, 15.0, "00000000", c.flag, c.serviceDate,
                             c.serviceTime, "00001234")
               .toLatin1() +
           '\n';
}

QByteArray withYear(QByteArray l, const char* year) { return l.replace(23, 4, year); }

const QDate kToday(2024, 3, 10);

}  // namespace

TEST(ProbeHistory, FixtureLinesHaveTheReadersLength) {
    EXPECT_EQ(line({}).size(), tanks::probe::kLineLength);
    EXPECT_EQ(line({.reading = 1234}).mid(112, 5), "01234");
    EXPECT_EQ(tanks::probe::timeKey(QDate(2024, 3, 3), QTime(9, 5)), "20240303905");
}

TEST(ProbeHistory, LevelAtAMoment) {
    const QByteArray ten = line({.hour = 10, .litres = 100, .reading = 5000});
    const QByteArray noon = line({.hour = 12, .reading = 4000});
    const QByteArray eleven = line({.hour = 11, .reading = 3000});
    QByteArray cut = line({.hour = 10, .minute = 30, .reading = 7000});
    QByteArray longer = cut;
    longer.insert(175, 'x');  // the fields stay in place
    QByteArray other = line({.hour = 10, .minute = 30, .reading = 6000});
    other[1] = '2';
    const struct {
        const char* name;
        QByteArray file;
        const char* key;
        double value;
    } cases[] = {
        {"no line of the tank", line({.pump = 2, .reading = 800}), "202403011100", 999999},
        {"no reading at all", line({}) + line({.hour = 12}), "202403011100", 999999},
        {"only earlier lines", ten, "202403021100", 0},
        {"first line already later", line({.day = 2, .reading = 5000}), "202403011100", 0},
        {"between two lines", ten + noon, "202403011100", 4900},
        {"key without leading zeros", line({.hour = 9, .reading = 900}) + ten, "20240301905", 900},
        {"litres above the reading", line({.hour = 10, .litres = 60, .reading = 50}) + noon, "202403011100", 0},
        {"no table", line({.hour = 10, .level = 9999, .reading = 1234}) + noon, "202403011100", -1234},
        {"line at the moment chosen", ten + eleven + noon, "202403011100", 3000},
        {"year 1999 takes the service date", withYear(line({.hour = 1, .reading = 5000, .serviceTime = "10:00"}), "1999") + noon,
         "202403011100", 5000},
        {"future date takes the service date", line({.year = 99, .reading = 5000, .serviceTime = "10:00"}) + noon,
         "202403011100", 5000},
        {"month 23 is March", line({.month = 23, .reading = 5000}) + noon, "202403011100", 5000},
        {"another prefix read by its columns", other + noon, "202403011100", 6000},
        {"01 line of 179 read by its fields", other + cut.left(178) + "\n" + noon, "202403011100", 7000},
        {"01 line of 181 read by its fields", other + longer + noon, "202403011100", 7000},
        {"CR LF counts as one", QByteArray(ten).replace("\n", "\r\n") + noon, "202403011100", 4900},
        {"the search stops at the first later line", ten + noon + line({.hour = 13, .reading = 100}), "202403011100", 4900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices t;
        tanks::PumpAssignment pumps(t.tmp.folder());
        ASSERT_TRUE(pumps.load().ok());
        t.tmp.write("VIREO.CSV", c.file);
        const auto level = tanks::probe::levelAt(t.tmp.folder(), pumps, c.key, 1, kToday);
        EXPECT_TRUE(level.opened);
        EXPECT_DOUBLE_EQ(level.value, c.value);
    }
    support::TestServices t;
    tanks::PumpAssignment pumps(t.tmp.folder());
    ASSERT_TRUE(pumps.load().ok());
    EXPECT_FALSE(tanks::probe::levelAt(t.tmp.folder(), pumps, "202403011100", 1, kToday).opened);
    // A read error before the search ends is no end of the history: nothing is offered, the error comes back.
    t.tmp.write("VIREO.CSV", ten + ten);
    const support::FileFault sector("VIREO.CSV", support::FileFault::Read, ten.size() + 5);
    const auto unread = tanks::probe::levelAt(t.tmp.folder(), pumps, "202403011100", 1, kToday);
    EXPECT_FALSE(unread.opened);
    ASSERT_FALSE(unread.unread.ok());
    EXPECT_TRUE(unread.unread.error().detail.contains(support::FileFault::reason(support::FileFault::Read)));
}

namespace {

// The register window of the running program, on 10 March 2024 at 09:05.
struct Register : support::RunningProgram {
    Register() {
        t.clock.set(QDateTime(kToday, QTime(9, 5)));
        t.tmp.write("listacisterne.txt", "01,Gasolio\r\n05,Benzina\r\n");
        t.tmp.write("vireo.sav", "");
        start("InfoStoricoCisterne=NO\r\n");
        window().show();
    }
    TFormStoricoCisterne& window() { return *ctx.windows().formStoricoCisterne; }
    template <class W = QWidget>
    W* control(const char* name) { return support::control<W>(window(), name); }
    QWidget* reportControl(const char* name) { return support::control<QWidget>(*ctx.windows().formReport, name); }
    void tank(const QString& entry) {
        auto* list = control<QComboBox>("ComboBoxListaCisterne");
        list->setCurrentIndex(list->findText(entry));
        window().ComboBoxListaCisterneChange();
    }
    void period(QDate from, QDate to) {
        control<QDateEdit>("ComboDatePickerReportDa")->setDate(from);
        control<QDateEdit>("ComboDatePickerReportA")->setDate(to);
    }
    // The report window's lines without the blanks that pad them.
    QStringList report() {
        QStringList out;
        for (QString l : ctx.reportState().lines.lines()) {
            while (l.endsWith(QLatin1Char(' '))) l.chop(1);
            out << l;
        }
        return out;
    }
    void clickReport() { control<QPushButton>("BitBtnReportCisterne")->click(); }
    // "Rileva da sonda" for a new level check at `date` and `time`, its quantity emptied first: what it fills in.
    QString probeLevel(QDate date, QTime time) {
        control<QPushButton>("BitBtnNuovaStorico")->click();
        control<QDateEdit>("DateTimePickerStoricoData")->setDate(date);
        control<QTimeEdit>("DateTimePickerStoricoOra")->setTime(time);
        control<QLineEdit>("MaskEditGiacenze")->clear();
        t.dialogs.clear();
        control<QPushButton>("BitBtnLivDaSonda")->click();
        return control<QLineEdit>("MaskEditGiacenze")->text();
    }
};

const QString kBar = QString(37, QLatin1Char('-')) + QString(10, QLatin1Char(' '));

}  // namespace

TEST(ProbeHistory, DeliveriesSeenByTheProbe) {
    Register p;
    p.t.tmp.write("vireo.csv", line({.hour = 8, .reading = 3000}) + line({.hour = 9, .reading = 3100}) +
                                   line({.hour = 10, .reading = 5000}) + line({.day = 2, .hour = 8, .reading = 6000}));
    ASSERT_TRUE(p.ctx.pumps().setTank(99, 1));  // named too
    p.tank("01,Gasolio");
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
    p.control<QPushButton>("BitBtnRilevazioneCarichi")->click();
    const QStringList expected = {"", p.main().windowTitle(), "", "  Storico sonde di livello dal: 01/03/2024 al 03/03/2024",
                                  "  Cisterna numero 1 Gasolio (Pompe:1 99 )", "", "  Rilevazione carichi in cisterna", "",
                                  "   Data                                   Litri Apportati", "",
                                  // 3000 -> 3100 is no delivery, 3100 -> 5000 is; a rise of exactly 1000 is not
                                  "", "  01/03/2024 09:00", kBar + "001900", "  01/03/2024 10:00"};
    EXPECT_EQ(p.report(), expected);
    EXPECT_FALSE(p.reportControl("SpeedButtonBacchetta")->isEnabled());
    EXPECT_EQ(p.ctx.state().selectedTankNumber, 1);

    // Another tank has no probe lines; a missing history says so in a box.
    p.tank("05,Benzina");
    p.control<QPushButton>("BitBtnRilevazioneCarichi")->click();
    EXPECT_EQ(p.report().last(), "Nessuna sonda collegata alla cisterna selezionata");
    QFile::remove(p.t.tmp.path() + "/vireo.csv");
    p.t.dialogs.clear();
    p.control<QPushButton>("BitBtnGiacenzeFineGiornata")->click();
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].text, "Nessuna operazione in archivio.!!!");
    EXPECT_EQ(p.t.dialogs.shown()[0].caption, "Rifornimenti");
}

TEST(ProbeHistory, EndOfDayLevels) {
    Register p;
    p.ctx.state().localeDecimalSeparator = ",";
    // The second day's only reading is flagged: it shows the last good level and cannot start a delivery.
    p.t.tmp.write("vireo.csv", line({.hour = 20, .reading = 3000}) + line({.day = 2, .hour = 20, .reading = 9000, .flag = 1}) +
                                   line({.day = 3, .hour = 20, .reading = 9500}));
    p.tank("01,Gasolio");
    const QStringList days = {kBar + "006000", "  01/03/2024 23:59          003000,00", "  02/03/2024 23:59          003000,00",
                              "  03/03/2024 23:59          009500,00"};
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
    p.control<QPushButton>("BitBtnGiacenzeFineGiornata")->click();
    EXPECT_EQ(p.report().mid(10), days);
    EXPECT_EQ(p.report().value(8), "   Data                   Giacenza        Litri Apportati");
    // The last day's line is written only when it is the period's last day.
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 4));
    p.control<QPushButton>("BitBtnGiacenzeFineGiornata")->click();
    EXPECT_EQ(p.report().mid(10), days.mid(0, 3));
    // A history read in part is told, not reported as the levels up to the error.
    const QStringList shown = p.report();
    const support::FileFault sector("vireo.csv", support::FileFault::Read, line({}).size() + 5);
    p.control<QPushButton>("BitBtnGiacenzeFineGiornata")->click();
    EXPECT_EQ(p.report(), shown);
    EXPECT_TRUE(p.t.dialogs.texts().join("|").contains(support::FileFault::reason(support::FileFault::Read)))
        << p.t.dialogs.texts().join("|").toStdString();
}

TEST(ProbeHistory, TheReportStartsFromTheLastLevelCheckBeforeThePeriod) {
    Register p;
    p.t.tmp.write("storicomovimenti.txt", "01,20240229,08,00,S,001000.00,00000,a\r\n"
                                          "01,20240229,18,00,S,002000.00,00000,b\r\n"
                                          "01,20240229,19,00,A,000500.00,00000,c\r\n"
                                          "01,20240301,08,00,S,003000.00,00000,d\r\n"
                                          "02,20240229,20,00,S,009000.00,00000,e\r\n");
    p.tank("01,Gasolio");
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
    p.t.dialogs.clear();
    p.clickReport();
    EXPECT_TRUE(p.t.dialogs.shown().isEmpty()) << qPrintable(p.t.dialogs.texts().join('|'));
    EXPECT_EQ(p.ctx.state().referenceLevelCheckIndex, 1);
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::Tanks);
    EXPECT_EQ(p.control<QLineEdit>("MaskEditGiacenze")->text(), "2000");
    EXPECT_EQ(p.find<QDateEdit>("DateTimePickerStoricoDal")->date(), QDate(2024, 2, 29));
    EXPECT_EQ(p.find<QTimeEdit>("DateTimePickerStoricoOraDal")->time(), QTime(18, 0));
    EXPECT_EQ(p.find<QDateEdit>("DateTimePickerStoricoAl")->date(), QDate(2024, 3, 3));
    EXPECT_EQ(p.find<QTimeEdit>("DateTimePickerStoricoOraAl")->time(), QTime(23, 59));
    EXPECT_TRUE(p.find<QCheckBox>("CheckBoxCronologici")->isChecked());
    EXPECT_FALSE(p.find<QCheckBox>("CheckBoxMedie")->isChecked());
    EXPECT_TRUE(p.reportControl("SpeedButtonBacchetta")->isEnabled());
    EXPECT_FALSE(p.reportControl("BitBtnCloudReport")->isHidden());
    EXPECT_FALSE(p.report().filter("Giacenza iniziale").isEmpty());

    // A probe history with a bad sector gives the report no probe level, and the box says why.
    p.t.tmp.write("vireo.csv", line({.day = 3, .hour = 8, .reading = 3000}));
    p.window().show();
    p.t.dialogs.clear();
    {
        const support::FileFault sector("vireo.csv", support::FileFault::Read, 5);
        p.clickReport();
    }
    const QStringList told = p.t.dialogs.texts().filter("vireo.csv", Qt::CaseInsensitive);
    ASSERT_EQ(told.size(), 1) << qPrintable(p.t.dialogs.texts().join('|'));
    EXPECT_TRUE(told[0].contains(support::FileFault::reason(support::FileFault::Read)));

    // The main window's statistics button shows the register again (no pass-device averages here).
    p.window().hide();
    p.click("BitBtnMedieVirPass");
    EXPECT_TRUE(p.window().isVisible());
}

TEST(ProbeHistory, WithoutALevelCheckTheProbeLevelIsOffered) {
    const struct {
        const char* name;
        std::optional<QString> typed;  // nothing: the first box is cancelled
        const char* box;               // the box after the entry
        bool added;
    } cases[] = {
        {"proposal taken", "4521.5", "La rilevazione e' stata inserita \nOra e' possibile chiedere il report di questo periodo", true},
        {"too big", "1000000", "Solo numeri interi e positivi", false},
        {"negative", "-5", "Solo numeri interi e positivi", false},
        {"not a number", "abc", "Solo numeri interi e positivi", false},
        {"refused", std::nullopt,
         "Non ci sono verifiche del livello precedenti alla data richiesta! \nInserire una rilevazione del livello precedente "
         "al periodo selezionato!",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Register p;
        p.t.tmp.write("vireo.csv", line({.day = 29, .month = 2, .hour = 20, .litres = 0.5, .reading = 4522}) +
                                       line({.hour = 8, .reading = 4000}));
        p.tank("01,Gasolio");
        p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
        p.t.dialogs.clear();
        if (c.typed) {
            p.t.dialogs.answer(platform::Dialogs::Ok);
            p.t.dialogs.type(*c.typed);
        } else {
            p.t.dialogs.answer(platform::Dialogs::Cancel);
        }
        p.clickReport();
        const auto& shown = p.t.dialogs.shown();
        ASSERT_GE(shown.size(), 2);
        EXPECT_EQ(shown[0].text, "Vuoi inserire la giacenza in cisterna alle 23.59 del 29/02/2024?");
        if (c.typed) {
            EXPECT_EQ(shown[1].value, "4521.5");
            EXPECT_EQ(shown[1].text, "litri in cisterna alle 23.59 del :29/02/2024");
        }
        EXPECT_EQ(shown.last().text, c.box);
        EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"),
                  c.added ? QByteArray("01,20240229,23,59,S,004521.50,00000,Rilevazione del livello iniziale\r\n") : QByteArray());
        EXPECT_NE(p.ctx.reportState().kind, archive::ReportKind::Tanks);  // no report
    }
}

TEST(ProbeHistory, ProbeNotesJoinTheRegisterAroundTheReport) {
    Register p;
    p.t.tmp.write("storicomovimenti.txt", "05,20240229,18,00,S,002000.00,00000,b\r\n");
    p.t.tmp.write("vireo.csv", line({.pump = 5, .day = 3, .hour = 13, .reading = 4366}) +
                                   line({.pump = 5, .day = 3, .hour = 14, .minute = 5, .reading = 5600}));
    p.tank("05,Benzina");
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
    p.control<QCheckBox>("CheckBoxVisualizzaCarichi")->setChecked(true);
    p.clickReport();
    const QString note = "05,20240303,14,05,N,001234.00,00000,Carico rilevato da sonda, giacenza dopo il carico l. 005600";
    EXPECT_TRUE(p.ctx.tankRegister().lines().contains(note));
    EXPECT_FALSE(p.report().filter("Carico rilevato da sonda").isEmpty());
    EXPECT_EQ(p.t.tmp.read("storicomovimenti.txt"), "05,20240229,18,00,S,002000.00,00000,b\r\n");
}

// A history line whose litres are past any quantity ("1e300") is no line the readers take: it makes no probe note
// of a number it cannot hold.
TEST(ProbeHistory, ALineWithLitresPastAnyQuantityMakesNoNote) {
    Register p;
    p.t.tmp.write("storicomovimenti.txt", "05,20240229,18,00,S,002000.00,00000,b\r\n");
    QByteArray past = line({.pump = 5, .day = 3, .hour = 14, .minute = 5, .reading = 5600});
    ASSERT_EQ(past.count(";00000.00;"), 1);
    past.replace(";00000.00;", ";1e300;");
    p.t.tmp.write("vireo.csv", line({.pump = 5, .day = 3, .hour = 13, .reading = 4366}) + past);
    p.tank("05,Benzina");
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
    p.control<QCheckBox>("CheckBoxVisualizzaCarichi")->setChecked(true);
    p.clickReport();
    EXPECT_TRUE(p.ctx.tankRegister().lines().filter(",N,").isEmpty()) << qPrintable(p.ctx.tankRegister().lines().join('\n'));
    EXPECT_TRUE(p.report().filter("Carico rilevato da sonda").isEmpty());
}

TEST(ProbeHistory, TheRightButtonMakesTheNextReportAskForItsStartStock) {
    Register p;
    p.t.tmp.write("storicomovimenti.txt", "01,20240229,18,00,S,002000.00,00000,b\r\n01,20240301,08,00,S,003000.00,00000,d\r\n");
    p.tank("01,Gasolio");
    p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
    QTest::mouseClick(p.control<QPushButton>("BitBtnReportCisterne"), Qt::RightButton);
    EXPECT_TRUE(p.ctx.state().askInitialStock);
    p.t.dialogs.clear();
    p.t.dialogs.type("1500");
    p.clickReport();
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].value, "2000");
    EXPECT_TRUE(p.t.dialogs.shown()[0].caption.startsWith("Giacenza iniziale"));
    EXPECT_FALSE(p.report().filter(QRegularExpression("Giacenza iniziale.*1500")).isEmpty()) << qPrintable(p.report().join('\n'));
    EXPECT_FALSE(p.ctx.state().askInitialStock);
    p.t.dialogs.clear();
    p.clickReport();
    EXPECT_TRUE(p.t.dialogs.shown().isEmpty());  // asked once only

    // The TARN TQ55 edition has no tank report.
    p.ctx.state().editionName = "TARN TQ55";
    p.ctx.reportState().lines.clear();
    p.clickReport();
    EXPECT_TRUE(p.t.dialogs.shown().isEmpty());
    EXPECT_TRUE(p.report().isEmpty());
}

// A start stock typed past the largest the program holds is no number: the computed start stands, as for any other
// text that is none, and never another number its digits would make once they no longer fit.
TEST(ProbeHistory, AStartStockTypedPastTheRangeKeepsTheComputedOne) {
    const struct {
        const char* typed;
        const char* start;  // the summary's start stock
    } cases[] = {
        {"100000000000000000", "2000.00"},
        {"92233720368547759", "2000.00"},
        {"184467440737095517", "2000.00"},  // would come back round to 0.84
        {"90000000000000000", "2000.00"},
        {"abc", "2000.00"},
        {"1500,5", "1500.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Register p;
        p.t.tmp.write("storicomovimenti.txt",
                      "01,20240229,18,00,S,002000.00,00000,b\r\n01,20240301,08,00,A,000100.00,00000,d\r\n");
        p.tank("01,Gasolio");
        p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
        QTest::mouseClick(p.control<QPushButton>("BitBtnReportCisterne"), Qt::RightButton);
        p.t.dialogs.clear();
        p.t.dialogs.type(c.typed);
        p.clickReport();
        const QStringList start = p.report().filter("Giacenza iniziale");
        ASSERT_EQ(start.size(), 1) << qPrintable(p.report().join('\n'));
        EXPECT_TRUE(start[0].endsWith(QLatin1String(" ") + c.start)) << qPrintable(start[0]);
    }
}

TEST(ProbeHistory, TheProbeButtonFillsTheQuantityOrSaysWhy) {
    const struct {
        const char* name;
        std::optional<QByteArray> file;
        const char* quantity;
        const char* box;
    } cases[] = {
        {"level", line({.day = 3, .hour = 9, .minute = 5, .reading = 2500}) + line({.day = 3, .hour = 10, .reading = 1}),
         "2500.00", nullptr},
        {"no table", line({.day = 3, .hour = 9, .level = 9999, .reading = 1234}) + line({.day = 3, .hour = 10, .reading = 1}),
         "", "Sonda senza tabella, cm:12.34"},
        {"no later reading", line({.day = 3, .hour = 9, .reading = 2500}), "", "Livello da sonda non disponibile."},
        {"no probe", line({.day = 3, .hour = 9}), "", "Sonda non rilevata."},
        {"no history", std::nullopt, "", "Sonda non rilevata."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Register p;
        if (c.file) p.t.tmp.write("vireo.csv", *c.file);
        EXPECT_EQ(p.probeLevel(QDate(2024, 3, 3), QTime(9, 5)), c.quantity);
        EXPECT_EQ(p.t.dialogs.texts().join('|'), c.box ? QString(c.box) : QString());
    }
}

namespace {

// A refuelling of pump 1 as the online service sends it (kind 2, with its probe values): 50 l, the probe's litres
// in the tank, the meter's counter in hundredths of a litre and the signed probe value in hundredths.
struct Sent {
    int day, hour, reading;
    std::uint32_t counter = 1234567;  // 12,345.67 l: "+12345.67"
    int signedProbe = 1234;           // "+12.34"
};

// VIREO.CSV as the online download's export writes it from the service's lines; its lines without their ends.
QByteArrayList exportRefuellings(support::TestServices& t, const QList<Sent>& sent) {
    QByteArray replies;
    for (const Sent& s : sent) {
        support::OnlineLineBuilder b;
        b.kindByte = 0x28;
        b.recordId = QByteArray::number(10000000 + s.day * 100 + s.hour);
        b.serverDate = "202403" + QByteArray::number(s.day).rightJustified(2, '0');
        b.serverHour = QByteArray::number(s.hour).rightJustified(2, '0');
        b.serverMinute = "05";
        b.month = 3;
        b.day = s.day;
        b.hour = s.hour;
        b.minute = 0;
        b.pulses = 5000;
        b.counter1 = s.counter;
        b.probe1 = s.reading;
        b.probe2 = 32768 + s.signedProbe;
        replies += b.uidLine() + "\n";
    }
    t.tmp.write("rifoonline.dat", replies);
    EXPECT_EQ(online::OnlineCsvExport(t.services).run({}), sent.size());
    QByteArrayList lines = t.tmp.read("VIREO.CSV").split('\n');
    lines.removeLast();
    for (QByteArray& l : lines) l.chop(1);  // the CR
    return lines;
}

}  // namespace

// Four refuellings of pump 1 (probe 5000, 4000, 3000, 2000 l), the one of 2 March at 12:00 with a meter counter
// below 10,000 l or a signed probe value below 10.00: its line is shorter than the others, its reading still
// counts. 3950 l (4000 after the 50 l) is the level at 13:00 and at the end of 2 March for the register window's
// probe button, the starting level the tank report offers for a period from 3 March and the final probe level of
// the tank-history report up to 2 March.
TEST(ProbeHistory, EveryRefuellingTheExportWritesCountsWhateverTheWidthOfItsFields) {
    const struct {
        const char* name;
        std::uint32_t counter;
        int signedProbe;
        int length;  // of the 12:00 line, without its end
    } cases[] = {
        {"every field at full width", 1234567, 1234, 179},
        {"meter counter 5,000 l", 500000, 1234, 178},
        {"signed probe 5.00", 1234567, 500, 178},
        {"both", 500000, 500, 177},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Sent> sent = {{2, 10, 5000}, {2, 12, 4000, c.counter, c.signedProbe}, {3, 14, 3000}, {3, 16, 2000}};
        const auto withHistory = [&](Register& p) {
            const QByteArrayList lines = exportRefuellings(p.t, sent);
            ASSERT_EQ(lines.size(), 4);
            EXPECT_EQ(lines[1].size(), c.length) << lines[1].constData();
            EXPECT_EQ(lines[0].size(), 179);
            p.tank("01,Gasolio");
        };
        {
            Register p;
            withHistory(p);
            EXPECT_EQ(p.probeLevel(QDate(2024, 3, 2), QTime(13, 0)), "3950.00");
            EXPECT_EQ(p.t.dialogs.texts(), QStringList());
        }
        {
            Register p;
            withHistory(p);
            p.period(QDate(2024, 3, 3), QDate(2024, 3, 4));
            p.t.dialogs.clear();
            p.t.dialogs.answer(platform::Dialogs::Ok);
            p.t.dialogs.cancel();
            p.clickReport();
            ASSERT_GE(p.t.dialogs.shown().size(), 2);
            EXPECT_EQ(p.t.dialogs.shown()[1].text, "litri in cisterna alle 23.59 del :02/03/2024");
            EXPECT_EQ(p.t.dialogs.shown()[1].value, "3950");
        }
        {
            Register p;
            p.t.tmp.write("storicomovimenti.txt", "01,20240229,18,00,S,002000.00,00000,b\r\n");
            withHistory(p);
            p.period(QDate(2024, 3, 1), QDate(2024, 3, 2));
            p.clickReport();
            const QStringList finalLevel = p.report().filter("Giacenza finale rilevata da sonda");
            ASSERT_EQ(finalLevel.size(), 1) << qPrintable(p.report().join('\n'));
            EXPECT_EQ(finalLevel[0], "   Giacenza finale rilevata da sonda                   : 3950.00");
        }
    }
}

// A probe history larger than any the exports write (a sparse 2 GiB VIREO.CSV another account planted): every reader
// of the register window refuses it unread, told once in one box with its length and the bound, and the window goes
// on; the file is left as it is.
TEST(ProbeHistory, AHistoryPastItsBoundIsToldOnceByEachReaderAndNotRead) {
    constexpr qint64 kPlanted = qint64(2) << 30;
    const struct {
        const char* name;
        const char* levelCheck;  // storicomovimenti.txt
        bool notes;
        std::function<void(Register&)> act;
    } cases[] = {
        {"the probe level", "", false,
         [](Register& p) {
             p.control<QPushButton>("BitBtnNuovaStorico")->click();
             p.t.dialogs.clear();
             p.control<QPushButton>("BitBtnLivDaSonda")->click();
         }},
        {"the end-of-day levels", "", false, [](Register& p) { p.control<QPushButton>("BitBtnGiacenzeFineGiornata")->click(); }},
        {"the deliveries", "", false, [](Register& p) { p.control<QPushButton>("BitBtnRilevazioneCarichi")->click(); }},
        {"the tank report's probe level", "01,20240229,18,00,S,002000.00,00000,b\r\n", false, [](Register& p) { p.clickReport(); }},
        {"the tank report with probe notes", "01,20240229,18,00,S,002000.00,00000,b\r\n", true,
         [](Register& p) { p.clickReport(); }},
        {"the starting level offered", "", false,
         [](Register& p) {
             p.t.dialogs.answer(platform::Dialogs::Ok);      // the refusal
             p.t.dialogs.answer(platform::Dialogs::Cancel);  // the offer
             p.clickReport();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Register p;
        p.t.tmp.write("storicomovimenti.txt", c.levelCheck);
        p.t.tmp.write("vireo.csv", "");
        ASSERT_EQ(::truncate(QFile::encodeName(p.t.tmp.file("vireo.csv")).constData(), off_t(kPlanted)), 0);
        p.tank("01,Gasolio");
        p.period(QDate(2024, 3, 1), QDate(2024, 3, 3));
        p.control<QCheckBox>("CheckBoxVisualizzaCarichi")->setChecked(c.notes);
        p.t.dialogs.clear();
        c.act(p);
        const QString refusal =
            QString("vireo.csv: file troppo grande (%1 byte, al massimo %2), non letto").arg(kPlanted).arg(tanks::probe::kLargestFile);
        const QStringList told = p.t.dialogs.texts().filter("vireo.csv", Qt::CaseInsensitive);
        ASSERT_EQ(told.size(), 1) << qPrintable(p.t.dialogs.texts().join('|'));
        EXPECT_TRUE(told[0].contains(refusal)) << qPrintable(told[0]);
        EXPECT_FALSE(p.t.end.requested());
        EXPECT_EQ(QFileInfo(p.t.tmp.file("vireo.csv")).size(), kPlanted);
    }
}
