#pragma once

// What the report benches share: the generated archives of a year of refuellings, and the process's resident
// memory.
#include "archive/ArchiveRecordLine.h"
#include "archive/ArchiveWriter.h"
#include "archive/ExtendedRecordLine.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <QtCore/QDate>
#include <QtCore/QFile>

#include <fstream>
#include <string>

namespace bench {

// Every box answered with Cancel, every question left unanswered: a report runs to its end without a user.
class SilentDialogs final : public platform::Dialogs {
public:
    int messageBox(const QString&, const QString&, Buttons, Icon, int) override { return Cancel; }
    std::optional<QString> inputQuery(const QString&, const QString&, const QString&, bool) override { return {}; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

// Refuelling i of `count`: a year in date order, as the controllers deliver them; 2,000 vehicles, 500 drivers,
// 8 pumps.
inline archive::ArchiveRecordLine generatedRecord(int i, int count) {
    const int day = int(qint64(i) * 365 / count);
    const QDate date = QDate(2024, 1, 1).addDays(day);
    return archive::ArchiveRecordLine{i % 500, 1 + i % 2000, i % 1000000, 1 + i % 8, 10 + (i % 5000) / 100.0,
                                      (i / 60) % 24, i % 60, date.year(), date.month(), date.day(), 0};
}

// vireo.sav of `count` refuellings in `folder`.
inline void writeCumulativeArchive(const platform::WorkFolder& folder, int count) {
    archive::ArchiveWriter writer(folder);
    writer.open(archive::ArchiveWriter::Cumulative);
    for (int i = 0; i < count; ++i) writer.appendRecord(generatedRecord(i, count));
    writer.close();
}

// vireo.sap of `count` extended lines, the vehicles' devices counting on.
inline void writeExtendedArchive(const platform::WorkFolder& folder, int count) {
    QFile out(folder.root() + QStringLiteral("/vireo.sap"));
    out.open(QIODevice::WriteOnly);
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        archive::ExtendedFields f;
        f.layout = 1;
        f.odometer = std::uint32_t(i) * 50;
        f.engineSeconds = std::uint32_t(i) * 2;
        f.stoppedSeconds = std::uint32_t(i) / 2;
        f.uphillMetres = std::uint32_t(i) * 5;
        f.averageAcceleration = std::uint16_t(i % 300);
        bytes += archive::lines::extendedLine(generatedRecord(i, count), f).toLatin1() + "\r\n";
        if (bytes.size() > (1 << 20)) {
            out.write(bytes);
            bytes.resize(0);
        }
    }
    out.write(bytes);
}

// Resident memory of the process in MiB: now ("VmRSS:") or its peak since the last reset ("VmHWM:").
inline double residentMiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
    return 0;
}

// From now on "VmHWM:" is the peak since this call.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
