// Totals of many refuellings as the user sees them: the real main window, its archive panel's report buttons and
// the report window's wizard over archives of one vehicle's refuellings, each total checked in the window, in
// report.csv and in the wizard's proposal. The litres are summed as the records hold them, so a total never shows a
// binary remainder and no figure depends on how many refuellings came before it.
#include "archive/ExtendedRecordLine.h"
#include "archive/TFormReport.h"

#include "RunningProgram.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// The `i`th of `count` refuellings spread over March 2024 in time order.
struct When {
    int day, hour, minute;
    When(int i, int count) {
        const qint64 at = qint64(i) * (31 * 24 * 60) / count;  // minutes into the month
        day = int(at / 1440) + 1;
        hour = int(at / 60 % 24);
        minute = int(at % 60);
    }
};

// `count` refuellings of `litres` (LLLL.dd) by vehicle `vehicle` at pump 03 over March 2024, in time order with a
// counter one km higher each time, so none is a copy of another.
QByteArray oneVehicleArchive(int vehicle, int count, const char* litres) {
    QByteArray out;
    out.reserve(qsizetype(count) * 48);
    char line[64];
    for (int i = 0; i < count; ++i) {
        const When w(i, count);
        std::snprintf(line, sizeof line, "0001,%04d,%06d,03,%s,%02d,%02d,202403%02d,000\r\n", vehicle, 100000 + i, litres,
                      w.hour, w.minute, w.day);
        out += line;
    }
    return out;
}

// The same in vireo.sap, each refuelling read from the vehicle's pass device: a km and 36 seconds of engine time more
// each time, so every refuelling makes a row.
QByteArray passArchiveOf(int vehicle, int count, double litres) {
    QByteArray out;
    out.reserve(qsizetype(count) * 245);
    for (int i = 0; i < count; ++i) {
        const When w(i, count);
        const archive::ArchiveRecordLine r{1, vehicle, 100000 + i, 3, litres, w.hour, w.minute, 2024, 3, w.day, 0};
        archive::ExtendedFields f;
        f.layout = 1;
        f.odometer = quint32(i) * 1000;
        f.engineSeconds = quint32(i + 1) * 36;
        out += archive::lines::extendedLine(r, f).toLatin1() + "\r\n";
    }
    return out;
}

struct TotalsProgram : support::RunningProgram {
    explicit TotalsProgram(const QByteArray& archive, const QByteArray& vehicles = {}) {
        t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
        t.tmp.write(QStringLiteral("VIREO.SAV"), archive);
        if (!vehicles.isEmpty()) t.tmp.write(QStringLiteral("auto.txt"), vehicles);
        start();
        click("SpeedButtonStorico");
        find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
        find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
    }
    // The report window's lines that start with `start`, without the blanks that pad them.
    QStringList linesStartingWith(const QString& start) {
        QStringList out;
        for (QString line : ctx.reportState().lines.lines()) {
            if (!line.startsWith(start)) continue;
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
            out += line;
        }
        return out;
    }
    QList<QByteArray> csvRows() { return t.tmp.read("tmp/report.csv").split('\n'); }
    // The figure after the last ":" of the first summary line holding `label` in the block of `vehicle`.
    QString summaryValue(const QString& vehicle, const QString& label) {
        const QString header = ctx.messages().text(217);
        bool inBlock = false;
        for (const QString& line : ctx.reportState().lines.lines()) {
            if (line.startsWith(header)) inBlock = line.mid(header.size()).startsWith(vehicle);
            if (inBlock && line.contains(label)) return line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).trimmed();
        }
        return QStringLiteral("no line");
    }
    void totalsOnly(bool on) { find<QCheckBox>("CheckBoxSoloTotali")->setChecked(on); }
};

}  // namespace

TEST(ExactTotals, ManyRefuellingsAddUpToTheirHundredthsInEveryReport) {
    struct Case {
        int vehicle, count;
        const char* litres;
        const char* general;  // the total's general form
        const char* fixed;    // the same in the "%010.2f" form of the totals lines
    };
    const Case cases[] = {
        {10, 22, "0045.07", "991.54", "0000991.54"},
        {12, 21, "0045.07", "946.47", "0000946.47"},  // a sum that holds in binary fractions too
        {14, 100000, "0000.01", "1000", "0001000.00"},
        {16, 200000, "9999.90", "1999980000", "1999980000.00"},  // large values over a long run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.general);
        TotalsProgram p(oneVehicleArchive(c.vehicle, c.count, c.litres));
        const QString vehicle = QString::asprintf("%04d", c.vehicle);
        const QString general = QLatin1String(c.general), fixed = QLatin1String(c.fixed);

        // "Medie": the vehicle's summary, and its report.csv row with "Visualizza solo i totali".
        p.click("BitBtnMedie");
        const QString totalLine = p.ctx.messages().text(215) + general;
        EXPECT_EQ(p.linesStartingWith(p.ctx.messages().text(215)), QStringList{totalLine});
        p.totalsOnly(true);
        p.click("BitBtnMedie");
        EXPECT_EQ(p.linesStartingWith(p.ctx.messages().text(215)), QStringList{totalLine});
        const QList<QByteArray> summary = p.csvRows();
        ASSERT_FALSE(summary.isEmpty());
        const QList<QByteArray> fields = summary.first().split(';');
        ASSERT_GT(fields.size(), 4) << summary.first().toStdString();
        EXPECT_EQ(fields[3], general.rightJustified(10).toLatin1());

        // "Cronologico" with the totals only: the vehicle's and the pump's totals and the report's total, and the
        // vehicle's report.csv row.
        p.click("BitBtnCronol");
        EXPECT_EQ(p.linesStartingWith("  " + vehicle + "      "),
                  QStringList{"  " + vehicle + "      " + fixed + QString::asprintf("      %06d", 100000 + c.count - 1)});
        EXPECT_EQ(p.linesStartingWith("    03    "), QStringList{"    03    " + fixed});
        EXPECT_EQ(p.linesStartingWith("          " + fixed), QStringList{"          " + fixed + "      Tot."});
        EXPECT_TRUE(p.csvRows().first().startsWith((vehicle + ";" + fixed + ";").toLatin1()))
            << p.csvRows().first().toStdString();

        // The wizard proposes the report's total as the litres to correct.
        p.t.dialogs.clear();
        p.t.dialogs.cancel();
        p.ctx.windows().formReport->findChild<QAbstractButton*>("SpeedButtonBacchetta")->click();
        ASSERT_EQ(p.t.dialogs.shown().size(), 1);
        EXPECT_EQ(p.t.dialogs.shown()[0].text, "litri da correggere:");
        EXPECT_EQ(p.t.dialogs.shown()[0].value, general);
    }
}

// The pass-device averages: the vehicle's litres, km and hours of work are the exact sums of its rows (the first
// refuelling only starts the counting).
TEST(ExactTotals, PassDeviceTotalsAreTheExactSumsOfTheRows) {
    struct Case {
        int count;
        double litres;
        const char *consumed, *km, *hours;
    };
    const Case cases[] = {
        {23, 45.07, "991.54", "22.00", "00.22"},
        {22, 45.07, "946.47", "21.00", "00.21"},
        {200000, 9999.90, "1999970000.10", "199999.00", "1999.99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.consumed);
        TotalsProgram p({});
        p.ctx.settings().virPassButton = "SI";
        p.t.tmp.write("vireo.sap", passArchiveOf(16, c.count, c.litres));
        p.click("BitBtnMedieVirPass");
        const auto& m = p.ctx.messages();
        EXPECT_EQ(p.linesStartingWith(m.text(527)), QStringList{m.text(527) + c.consumed});
        EXPECT_EQ(p.linesStartingWith(m.text(528)), QStringList{m.text(528) + c.km});
        EXPECT_EQ(p.linesStartingWith(m.text(531)), QStringList{m.text(531) + c.hours});
    }
}

// The averages report's vehicle summary: the litres consumed, the hours of work and the averages over the period
// are each rounded once, to two decimals, from the exact quotient of the exact sums (a half hundredth upwards),
// never cut at seven significant digits nor rounded from a binary fraction, in the window and in report.csv.
TEST(ExactTotals, TheAveragesSummaryRoundsEachFigureOnceFromItsExactValue) {
    // Each vehicle's refuellings over March 2024: (reading, litres), the first only starting the count.
    struct Vehicle {
        int number;
        char counter;  // the registry's km type: ' ' km, '*' hours, '!' tenths of hours
        std::vector<std::pair<int, const char*>> refuellings;
        const char *consumed, *hours, *average;  // the summary's figures, "no line" where it has none
        const char* per100;                      // the km average with litres per 100 km
    };
    std::vector<std::pair<int, const char*>> large{{100000, "0010.00"}}, larger{{100000, "0010.00"}};
    for (int i = 1; i <= 12; ++i) large.emplace_back(100000 + 100 * i, "9999.99");
    large.emplace_back(101300, "3456.90");  // 123,456.78 litres in all
    for (int i = 1; i <= 1001; ++i) larger.emplace_back(100000 + 10 * i, "9999.99");  // 10,009,989.99 litres
    const Vehicle vehicles[] = {
        {101, ' ', large, "123456.78", "no line", "0.01", "9496.68"},
        {102, ' ', {{100000, "0010.00"}, {100133, "0002.24"}}, "2.24", "no line", "59.38", "1.68"},  // 59.375
        {103, ' ', {{100000, "0010.00"}, {100800, "0091.00"}}, "91.00", "no line", "8.79", "11.38"},  // 11.375
        {104, ' ', {{100000, "0010.00"}, {100203, "0020.00"}}, "20.00", "no line", "10.15", "9.85"},  // 10.15
        {105, ' ', larger, "1.000999e+07", "no line", "0.00", "99999.90"},
        {201, '*', {{1000, "0010.00"}, {1010, "0005.55"}}, "no line", "10", "0.56", "0.56"},  // 0.555 l/h
        {202, '*', {{1000, "0010.00"}, {1010, "0010.15"}}, "no line", "10", "1.02", "1.02"},  // 1.015 l/h
        {301, '!', {{100000, "0010.00"}, {223456, "0100.00"}}, "no line", "12345.60", "0.01", "0.01"},
        {302, '!', {{1000, "0010.00"}, {1100, "0005.55"}}, "no line", "10.00", "0.56", "0.56"},  // 0.555 l/h
    };
    QByteArray archive, registry;
    char line[160];
    for (const Vehicle& v : vehicles) {
        std::snprintf(line, sizeof line, "%04d,%-40s,%-50s,%04d,%c, \r\n", v.number, "MEZZO", "CANTIERE", v.number,
                      v.counter);
        registry += line;
        const int count = int(v.refuellings.size());
        for (int i = 0; i < count; ++i) {
            const When w(i, count);
            std::snprintf(line, sizeof line, "0001,%04d,%06d,03,%s,%02d,%02d,202403%02d,000\r\n", v.number,
                          v.refuellings[size_t(i)].first, v.refuellings[size_t(i)].second, w.hour, w.minute, w.day);
            archive += line;
        }
    }
    TotalsProgram p(archive, registry);
    for (const bool per100 : {false, true}) {
        p.ctx.settings().litri100km = per100;
        p.totalsOnly(false);
        p.click("BitBtnMedie");
        for (const Vehicle& v : vehicles) {
            SCOPED_TRACE(v.number);
            const QString number = QString::asprintf("%04d", v.number);
            const QString average = QLatin1String(v.counter == ' ' && per100 ? v.per100 : v.average);
            EXPECT_EQ(p.summaryValue(number, "consumati:"), QLatin1String(v.consumed));
            EXPECT_EQ(p.summaryValue(number, "Ore di lavoro:"), QLatin1String(v.hours));
            EXPECT_EQ(p.summaryValue(number, " ----- Media "), average);
        }
        // The same figures in the vehicles' report.csv rows: consumed litres (km counters), distance or tenths,
        // average.
        p.totalsOnly(true);
        p.click("BitBtnMedie");
        const QList<QByteArray> rows = p.csvRows();
        for (const Vehicle& v : vehicles) {
            SCOPED_TRACE(v.number);
            const auto row = std::find_if(rows.begin(), rows.end(), [&](const QByteArray& r) {
                return r.startsWith(QByteArray::number(v.number).rightJustified(4, '0') + ';');
            });
            ASSERT_NE(row, rows.end());
            const QList<QByteArray> fields = row->split(';');
            ASSERT_GT(fields.size(), 9);
            const QByteArray average = v.counter == ' ' && per100 ? v.per100 : v.average;
            EXPECT_EQ(fields[6].trimmed(), v.counter == ' ' ? QByteArray(v.consumed) : QByteArray());
            EXPECT_EQ(fields[8].trimmed(), average);
        }
    }
}

// The pass-device averages' vehicle totals ("%05.02f"): the hours and the rates over the vehicle are each rounded
// once from the exact quotient of the exact sums, a half hundredth upwards (2.275 km/l, 0.155 hours).
TEST(ExactTotals, PassDeviceTotalsRoundEachRateOnceFromTheExactSums) {
    struct Case {
        const char* litres;
        quint32 metres, engineSeconds, stoppedSeconds;
        const char* totals[8];  // messages 527 to 534: litres, km, km/l, l/100 km, hours, l/h, hours moving, l/h
    };
    const Case cases[] = {
        {"0040.00", 91000, 558, 0, {"40.00", "91.00", "02.28", "43.96", "00.16", "258.06", "00.16", "258.06"}},
        {"0040.00", 91000, 54, 0, {"40.00", "91.00", "02.28", "43.96", "00.02", "00.00", "00.02", "00.00"}},
        {"0040.00", 100000, 7200, 5400, {"40.00", "100.00", "02.50", "40.00", "02.00", "20.00", "00.50", "80.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engineSeconds);
        // The first refuelling only starts the count; the second brings the device's new readings.
        QByteArray sap;
        for (int i = 0; i < 2; ++i) {
            const archive::ArchiveRecordLine r{1, 16, 100000 + i, 3, i ? QByteArray(c.litres).toDouble() : 10.0, 8 + i, 0,
                                               2024, 3, 10, 0};
            archive::ExtendedFields f;
            f.layout = 1;
            f.odometer = i ? c.metres : 0;
            f.engineSeconds = i ? c.engineSeconds : 0;
            f.stoppedSeconds = i ? c.stoppedSeconds : 0;
            sap += archive::lines::extendedLine(r, f).toLatin1() + "\r\n";
        }
        TotalsProgram p({});
        p.ctx.settings().virPassButton = "SI";
        p.t.tmp.write("vireo.sap", sap);
        p.click("BitBtnMedieVirPass");
        for (int k = 0; k < 8; ++k) {
            const QString message = p.ctx.messages().text(527 + k);
            EXPECT_EQ(p.linesStartingWith(message), QStringList{message + QLatin1String(c.totals[k])}) << 527 + k;
        }
    }
}

// The litres-correction wizard over a report of one refuelling of 10.05 l: the percent text of its question and of
// the corrected report's heading, and the corrected litres put into vireo.sav, each rounded once from the figures
// typed (a half hundredth upwards), whatever R / T is in binary.
TEST(ExactTotals, TheLitresCorrectionRoundsOnceFromTheTypedFigures) {
    struct Case {
        const char *reported, *real, *percent, *litres;
    };
    const Case cases[] = {
        {"1000.75", "1000", "-0.08 %", "0010.04"},  // 0.075 %
        {"1000", "1000.75", "+0.08 %", "0010.06"},
        {"1000.55", "1000", "-0.06 %", "0010.04"},  // 0.055 %
        {"808", "800", "-1.00 %", "0009.95"},
        {"1001.75", "1000", "-0.18 %", "0010.03"},
        {"2.2", "1.1", "-100.00 %", "0005.03"},  // 10.05 / 2 = 5.025
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported + std::string(" ") + c.real);
        TotalsProgram p(oneVehicleArchive(10, 1, "0010.05"));
        p.click("BitBtnCronol");
        p.t.dialogs.clear();
        p.t.dialogs.type(QLatin1String(c.reported));
        p.t.dialogs.type(QLatin1String(c.real));
        p.t.dialogs.answer(platform::Dialogs::Ok);
        p.ctx.windows().formReport->findChild<QAbstractButton*>("SpeedButtonBacchetta")->click();
        const QString percent = QLatin1String(c.percent);
        ASSERT_GE(p.t.dialogs.shown().size(), 3);
        EXPECT_TRUE(p.t.dialogs.shown()[2].text.endsWith("circa il " + percent)) << p.t.dialogs.shown()[2].text.toStdString();
        const QString heading = p.ctx.messages().text(681);
        EXPECT_EQ(p.linesStartingWith(heading), QStringList{heading + percent + ")"});
        const QByteArray archive = p.t.tmp.read("VIREO.SAV");
        EXPECT_EQ(archive.mid(20, 7), c.litres) << archive.toStdString();
    }
}
