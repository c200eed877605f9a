#pragma once

#include "messages/MessageFile.h"
#include "reports/HistoryReport.h"

#include "TestServices.h"

#include <QtCore/QDir>

#include <array>
#include <vector>

namespace reports_test {

// What a report's passes saw of one sub-report: the moved request fields and the state after the collection.
struct SubReportSeen {
    QString pumpFrom, pumpTo;
    int groupIndex = -1;
    QList<QByteArray> chronological, averages;
    reports::SubReportState state;
    std::array<bool, reports::SubReportState::kPumps> pumpSeen{};
    int highestVehicle = 0;
};

// A pass after the collection pass that records each sub-report.
class RecordingPass final : public reports::ReportPass {
public:
    explicit RecordingPass(std::vector<SubReportSeen>& seen) : m_seen(seen) {}
    void runSubReport(reports::ReportRun& run, reports::SubReportState& sub) override {
        SubReportSeen s{run.request.pumps.from, run.request.pumps.to, run.request.groupIndex, {}, {}, sub};
        for (qsizetype i = 0; i < sub.chronological.size(); ++i) s.chronological << sub.chronological.text(i);
        for (qsizetype i = 0; i < sub.averages.size(); ++i) s.averages << sub.averages.text(i);
        s.pumpSeen = run.pumpSeen;
        s.highestVehicle = run.highestVehicle;
        m_seen.push_back(std::move(s));
    }

private:
    std::vector<SubReportSeen>& m_seen;
};

// A working folder with the built-in messages, default settings and tables, and the report engine over them.
struct ReportFixture {
    support::TestServices t;
    messages::MessageTable messages;
    shell::ProgramSettings settings{t.tmp.file("winvirfree.ini"), QStringLiteral("http://127.0.0.1/servlet/")};
    tanks::PumpAssignment pumps{t.tmp.folder()};
    QStringList vehicles, drivers, jobs, pumpItems;
    std::unique_ptr<reports::NameListLookups> lookups;
    archive::ReportState report;
    std::vector<SubReportSeen> seen;

    ReportFixture() {
        messages::buildMessageTable(messages, t.services, messages::UnitNames{});
        settings.localTmpFiles = t.tmp.path() + QStringLiteral("/tmp/");
        QDir(t.tmp.path()).mkpath(QStringLiteral("tmp"));
    }

    QString decimalSeparator = QStringLiteral(".");

    // The collection pass and the recording pass only.
    reports::ReportOutcome run(const reports::ReportRequest& request) {
        std::vector<std::unique_ptr<reports::ReportPass>> passes;
        passes.push_back(std::make_unique<RecordingPass>(seen));
        return runWith(request, std::move(passes));
    }

    // The report as the program runs it: the standard passes, then the recording pass.
    reports::ReportOutcome runStandard(const reports::ReportRequest& request) {
        auto passes = reports::standardPasses();
        passes.push_back(std::make_unique<RecordingPass>(seen));
        return runWith(request, std::move(passes));
    }

    reports::ReportOutcome runWith(const reports::ReportRequest& request,
                                   std::vector<std::unique_ptr<reports::ReportPass>> passes) {
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report, decimalSeparator};
        seen.clear();
        t.dialogs.clear();
        return reports::HistoryReport(env, std::move(passes)).run(request);
    }

    // Archive lines written with CR LF, as the program writes them.
    void writeArchive(const QString& name, const QList<QByteArray>& lines, bool lastEnded = true) {
        QByteArray bytes;
        for (qsizetype i = 0; i < lines.size(); ++i) bytes += lines[i] + (i + 1 < lines.size() || lastEnded ? "\r\n" : "");
        t.tmp.write(name, bytes);
    }

    QStringList reportLines() const {
        QStringList out;
        for (const QString& l : report.lines.lines()) {
            QString s = l;
            while (s.endsWith(QLatin1Char(' '))) s.chop(1);
            out << s;
        }
        return out;
    }
};

// A request over the whole of March 2024, 08:00 to 18:00.
inline reports::ReportRequest marchRequest() {
    reports::ReportRequest r;
    r.fromDate = QDate(2024, 3, 1);
    r.fromTime = QTime(8, 0);
    r.toDate = QDate(2024, 3, 31);
    r.toTime = QTime(18, 0);
    r.windowCaption = QStringLiteral("WinVirFree");
    return r;
}

// "DDDD,VVVV,KKKKKK,PP,LLLL.dd,hh,mm,yyyymmdd,CCC"
// A registry line of auto.txt or auti.txt: number, name (40), group (50), tag, counter type, mark.
inline QString registryLine(int number, const QString& name, const QString& group = QString(), QChar type = QLatin1Char(' '),
                            QChar mark = QLatin1Char(' ')) {
    return QString::asprintf("%04d,", number) + name.leftJustified(40, QLatin1Char(' '), true) + QLatin1Char(',') +
           group.leftJustified(50, QLatin1Char(' '), true) + QString::asprintf(",%04d,", number) + type + QLatin1Char(',') + mark;
}

inline QByteArray rec(int driver, int vehicle, int km, int pump, const char* litres, const char* time, const char* date,
                      int code = 0) {
    return QString::asprintf("%04d,%04d,%06d,%02d,%s,%s,%s,%03d", driver, vehicle, km, pump, litres, time, date, code)
        .toLatin1();
}

}  // namespace reports_test
