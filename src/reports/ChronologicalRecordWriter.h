#pragma once

#include "reports/ReportRun.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <vector>

namespace reports {

// The outputs of the refuellings a chronological pass lists: each one's report line (with its offset, so that it
// opens the record) and its rows of reportOnline.csv and report.csv. The vehicle's counter type decides the
// reading: a millions digit before it (km vehicles past one or more millions, one million less for a reading
// that begins with 9), or a decimal separator before its last digit in the CSV rows (tenths of hours).
//
// A pass lists up to a million records, so the line and the rows are built as bytes straight from the display
// line, in buffers kept from record to record; what they show of a vehicle's or a driver's registry line is
// worked out once, at the number's first record.
class ChronologicalRecordWriter {
public:
    static constexpr int kListing = 66;

    explicit ChronologicalRecordWriter(ReportRun& run);

    // `listing`: the display line's columns 1-66 (no job), Windows-1252; `vehicle` the number in its columns
    // 22-25.
    void write(QByteArrayView listing, int vehicle, qint64 offset);

private:
    struct Vehicle {
        bool found = false;
        QChar counterType;
        QByteArray shownName;  // UTF-8, trimmed: the report line's end
        QByteArray csvName;    // Windows-1252, the CSV rows' columns
        QByteArray csvGroup;
    };
    Vehicle lookUpVehicle(int number) const;
    QByteArray lookUpDriver(int number) const;
    const Vehicle& vehicle(int number);
    const QByteArray& driverName(int number);

    ReportRun& m_run;
    QByteArray m_separator;  // the decimal separator, Windows-1252
    // By number 0-9,999: the place of its entry in the list of those seen so far, -1 before its first record.
    std::vector<qint32> m_vehicleAt;
    std::vector<qint32> m_driverAt;
    std::vector<Vehicle> m_vehicles;
    std::vector<QByteArray> m_drivers;
    Vehicle m_otherVehicle;  // numbers outside 0-9,999, looked up every time
    QByteArray m_otherDriver;
    QByteArray m_line;
    QByteArray m_row;
};

}  // namespace reports
