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

#include <cstdio>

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
    explicit TotalsProgram(const QByteArray& archive) {
        t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
        t.tmp.write(QStringLiteral("VIREO.SAV"), archive);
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
