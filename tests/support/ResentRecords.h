#pragma once

// Refuellings of the online service's export for the downloads' cases of records listed newest first, sent again, or
// cut by the close of the connection: the same table for the main program's download and the companion's.
#include "OnlineLineBuilder.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <cstdint>

namespace support {

// One refuelling of the service: record `id`, `vehicle` (its litres the same number), pump 1 of tank 1, km 0.
struct ServiceRecord {
    int id;
    int vehicle;
};

inline QByteArray serviceLine(ServiceRecord r) {
    auto b = support::OnlineLineBuilder::workedExample();
    b.kindByte = 0x10;
    b.recordId = QByteArray::number(r.id).rightJustified(8, '0');
    b.vehicle = r.vehicle;
    b.pulses = std::uint32_t(r.vehicle) * 100;  // 100.00 pulses a litre
    // At km 0 the first 106 characters of the line read as a short line of a refuelling the archive takes (under a
    // litre, of vehicle `pulses` % 256 at pump `pulses` / 256).
    b.km = 0;
    return b.standardLine();
}

inline QByteArray archiveLine(int vehicle) {
    return "0107," + QByteArray::number(vehicle).rightJustified(4, '0') + ",000000,01," +
           QByteArray::number(vehicle).rightJustified(4, '0') + ".00,09,45,20240115,032\r\n";
}

// The vehicles of an archive's lines, in the file's order.
inline QList<int> vehiclesIn(const QByteArray& archive) {
    QList<int> vehicles;
    for (const QByteArray& line : archive.split('\n'))
        if (line.trimmed().size() == 46) vehicles << line.mid(5, 4).toInt();
    return vehicles;
}

// The vehicles of the record lines of replies kept for the CSV export (rifoonline.dat), in the file's order: each line
// that is one of the service's records whole.
inline QList<int> vehiclesInReplies(const QList<ServiceRecord>& records, const QByteArray& replies) {
    QList<int> vehicles;
    for (QByteArray line : replies.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        for (const ServiceRecord& r : records)
            if (serviceLine(r) == line) {
                vehicles << r.vehicle;
                break;
            }
    }
    return vehicles;
}

// The vehicles of VIREO.CSV's lines, in the file's order.
inline QList<int> vehiclesInCsv(const QByteArray& csv) {
    QList<int> vehicles;
    for (const QByteArray& line : csv.split('\n'))
        if (const QByteArrayList fields = line.split(';'); fields.size() > 7) vehicles << fields[7].toInt();
    return vehicles;
}

// What the service sends in a case of the table below, what the archive holds before, and what two runs leave.
struct ResentCase {
    const char* name;
    QList<ServiceRecord> records;  // as the service holds them, in id order (a record listed twice is sent twice)
    QList<int> held;               // vehicles the archive holds before the first run
    int askedFrom;                 // the id stored before the first run
    bool newestFirst;
    int sentAgain;                 // ids up to the one asked sent again
    bool cut;                      // the first run's reply closed nine bytes before its end: its last line cut at 106
    QList<int> afterFirst;         // vehicles in the archive after the first run
    const char* firstId;
    QList<int> afterSecond;        // and after the next run, which asks from the id the first left
    const char* secondId;

    // The refuellings the two runs pass on to VIREO.CSV (through rifoonline.dat): the ones they stored, each once, in
    // the order stored; a refuelling the archive held before was exported when it was stored.
    QList<int> exported() const { return afterSecond.mid(held.size()); }
};

inline const ResentCase kResentCases[] = {
    {"in id order (control)", {{1011, 11}, {1012, 12}, {1013, 13}}, {}, 1010, false, 0, false,
     {11, 12, 13}, "00001013", {11, 12, 13}, "00001013"},
    {"newest first", {{1011, 11}, {1012, 12}, {1013, 13}}, {}, 1010, true, 0, false,
     {13, 12, 11}, "00001013", {13, 12, 11}, "00001013"},
    {"nothing sent again (control)", {{1009, 9}, {1010, 10}, {1011, 11}, {1012, 12}}, {10, 11}, 1011, false, 0, false,
     {10, 11, 12}, "00001012", {10, 11, 12}, "00001012"},
    {"sent again at and below the id asked, one of them not held", {{1009, 9}, {1010, 10}, {1011, 11}, {1012, 12}},
     {10, 11}, 1011, false, 3, false, {10, 11, 9, 12}, "00001012", {10, 11, 9, 12}, "00001012"},
    {"one record twice in one reply", {{1011, 11}, {1012, 12}, {1012, 12}, {1013, 13}}, {}, 1010, false, 0, false,
     {11, 12, 13}, "00001013", {11, 12, 13}, "00001013"},
    {"one id twice with two refuellings", {{1011, 11}, {1012, 12}, {1012, 22}}, {}, 1010, false, 0, false,
     {11, 12, 22}, "00001012", {11, 12, 22}, "00001012"},
    {"the last line cut without its LF", {{1011, 11}, {1012, 12}}, {}, 1010, false, 0, true,
     {11}, "00001011", {11, 12}, "00001012"},
    {"newest first, the last line cut without its LF", {{1011, 11}, {1012, 12}, {1013, 13}}, {}, 1010, true, 0, true,
     {}, "1010", {13, 12, 11}, "00001013"},
};

}  // namespace support
