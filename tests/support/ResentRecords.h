#pragma once

// Refuellings of the online service's export for the downloads' cases of records listed newest first, sent again, or
// cut by the close of the connection: the same table for the main program's download and the companion's.
#include "OnlineLineBuilder.h"
#include "platform/TextFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <algorithm>
#include <cstdint>

namespace support {

// One refuelling of the service: record `id`, `vehicle` (its litres the same number), km `km`, on pump 1 of tank 1 read
// by a meter factor of `factor` pulses a litre, or on pump `pump` (100 pulses a litre, no tank past pump 99); or one
// the downloads refuse. A km past 999,999 comes on a short line, whose km field has no bound: its archive line is one
// character wider.
struct ServiceRecord {
    enum Refused {
        None,
        NoDay,          // dated 31/02, and stored by the service on 31/02 too
        TooManyLitres,  // 10,000.00 l, past the archive line's litres
        Empty,          // driver 0, vehicle 0 (give it vehicle 0), flags 255
    };
    int id;
    int vehicle;
    int pump = 1;
    int factor = 100;
    int km = 0;
    Refused refused = None;
    // The refuelling's day and the service's storage day, "yyyymmdd" (empty: the builder's, 15/01/2024).
    QByteArray date = {};
    int pulses = 0;  // the pulses counted (0: the ones of its litres)
};

inline QByteArray serviceLine(ServiceRecord r) {
    auto b = support::OnlineLineBuilder::workedExample();
    b.kindByte = 0x10;
    b.recordId = QByteArray::number(r.id).rightJustified(8, '0');
    b.vehicle = r.vehicle;
    b.pump = r.pump;
    b.factor1 = r.factor * 100;
    b.factor2 = 10000;
    b.pulses = r.pulses > 0 ? std::uint32_t(r.pulses) : std::uint32_t(r.vehicle) * std::uint32_t(r.pump == 1 ? r.factor : 100);
    // At km 0 the first 106 characters of the line read as a short line of a refuelling the archive takes (under a
    // litre, of vehicle `pulses` % 256 at pump `pulses` / 256).
    b.km = r.km;
    if (r.refused == ServiceRecord::NoDay) {
        b.month = 2;
        b.day = 31;
        b.serverDate = "20260231";
    }
    if (!r.date.isEmpty()) {
        b.year = r.date.mid(2, 2).toInt();
        b.month = r.date.mid(4, 2).toInt();
        b.day = r.date.mid(6, 2).toInt();
        b.serverDate = r.date;
    }
    if (r.refused == ServiceRecord::TooManyLitres) b.pulses = 1'000'000;
    if (r.refused == ServiceRecord::Empty) {
        b.flags = 255;
        b.driver = 0;
    }
    return r.km > 999999 ? b.shortLine() : b.standardLine();
}

// The lines of a file's bytes as the folder's line rule splits them (CR LF, LF or a CR alone).
inline QByteArrayList linesOf(const QByteArray& bytes) {
    QByteArrayList lines;
    platform::text::forEachLine(bytes, [&lines](QByteArrayView line) { lines << line.toByteArray(); });
    return lines;
}

inline QByteArray archiveLine(int vehicle) {
    return "0107," + QByteArray::number(vehicle).rightJustified(4, '0') + ",000000,01," +
           QByteArray::number(vehicle).rightJustified(4, '0') + ".00,09,45,20240115,032\r\n";
}

// The vehicles of an archive's lines, in the file's order: the 46-character lines and the ones a value past its
// field widened.
inline QList<int> vehiclesIn(const QByteArray& archive) {
    QList<int> vehicles;
    for (const QByteArray& line : archive.split('\n'))
        if (const QByteArray l = line.trimmed(); l.size() >= 46 && l.size() <= 49 && l[4] == ',' && l[9] == ',')
            vehicles << l.mid(5, 4).toInt();
    return vehicles;
}

// The vehicles of the record lines of replies kept for the CSV export (rifoonline.dat), in the file's order: each line
// that is one of the service's records whole.
inline QList<int> vehiclesInReplies(const QList<ServiceRecord>& records, const QByteArray& replies) {
    QList<int> vehicles;
    for (const QByteArray& line : linesOf(replies)) {
        for (const ServiceRecord& r : records)
            if (serviceLine(r) == line) {
                vehicles << r.vehicle;
                break;
            }
    }
    return vehicles;
}

// The (id, vehicle) pairs that VIREO.CSV, or the replies kept for it, list more than once: one refuelling listed twice.
inline QList<QByteArray> listedTwice(const QList<QByteArray>& listed) {
    QList<QByteArray> twice;
    for (qsizetype i = 0; i < listed.size(); ++i)
        if (listed.indexOf(listed[i]) != i && !twice.contains(listed[i])) twice << listed[i];
    return twice;
}
inline QList<QByteArray> csvRefuellings(const QByteArray& csv) {
    QList<QByteArray> listed;
    for (const QByteArray& line : csv.split('\n'))
        if (const QByteArrayList fields = line.trimmed().split(';'); fields.size() == 28)
            listed << fields[27] + ' ' + fields[7];
    return listed;
}

// The vehicles of VIREO.CSV's lines, in the file's order.
inline QList<int> vehiclesInCsv(const QByteArray& csv) {
    QList<int> vehicles;
    for (const QByteArray& line : csv.split('\n'))
        if (const QByteArrayList fields = line.split(';'); fields.size() > 7) vehicles << fields[7].toInt();
    return vehicles;
}

// A full page of records 1001-1900 (vehicles the same numbers), and their vehicles, which the archive holds.
inline QList<ServiceRecord> fullPageHeld() {
    QList<ServiceRecord> records;
    for (int id = 1001; id <= 1900; ++id) records.append({id, id});
    return records;
}
inline QList<int> fullPageVehicles() {
    QList<int> vehicles;
    for (int id = 1001; id <= 1900; ++id) vehicles << id;
    return vehicles;
}

// Where the first run's reply is closed, its length not announced: `chars` characters into its `line`th record line
// (0: the reply comes whole).
struct ReplyCut {
    int line = 0;
    int chars = 0;
    // The bytes of the reply sent, after a header of `headerSize` characters and its end.
    int bytes(int headerSize) const { return headerSize + 1 + (line - 1) * int(serviceLine({1, 1}).size() + 1) + chars; }
};

// The pump the table's installations leave out (scartaPompe.txt, or the companion's other pump kept), and the
// vehicle of its records, which carries a mobile tank.
inline constexpr int kLeftOutPump = 2;
inline constexpr int kMobileTankVehicle = 50;

// What the service sends in a case of the table below, what the archive holds before, and what two runs leave.
struct ResentCase {
    const char* name;
    QList<ServiceRecord> records;      // as the service holds them, listed in this order (one listed twice is sent twice)
    QList<ServiceRecord> later = {};   // records the service gets after the first run
    QList<int> held = {};              // vehicles the archive holds before the first run
    int askedFrom = 1010;              // the id stored before the first run
    bool newestFirst = false;
    int sentAgain = 0;                 // ids up to the one asked sent again
    ReplyCut cut = {};
    bool gzipped = false;              // the first run's reply compressed with gzip, which the client never asks for
    QByteArray lineEnd = "\n";
    bool lastLineEnded = true;
    QList<int> afterFirst = {};        // vehicles in the archive after the first run
    const char* firstId = "";
    QList<int> afterSecond = {};       // and after the next run, which asks from the id the first left
    const char* secondId = "";
    // Vehicles of records left out of the archive but passed on to VIREO.CSV: kept out by a filter or refused, or held
    // by an archive whose refuellings neither rifoonline.dat nor VIREO.CSV knows (then listed once, when sent again).
    QList<int> passedOnToo = {};
    // What the office does to the archive between the runs (the record editor, the litres-correction wizard).
    QByteArray (*office)(const QByteArray& archive) = nullptr;
    bool nextYear = false;             // the second run on 17/01/2025, the first on 13/12/2024

    QList<ServiceRecord> allRecords() const { return records + later; }
    // How many of its records are dated on a day that never was: told once, however often they come.
    qsizetype noDays() const {
        return std::count_if(records.begin(), records.end(), [](const ServiceRecord& r) { return r.refused == ServiceRecord::NoDay; });
    }
    // Of the refuellings of `vehicles`, the ones VIREO.CSV lists: its export passes over a short line.
    QList<int> inCsv(const QList<int>& vehicles) const {
        const QList<ServiceRecord> all = allRecords();
        QList<int> listed;
        for (int vehicle : vehicles)
            if (std::none_of(all.begin(), all.end(),
                             [vehicle](const ServiceRecord& r) { return r.vehicle == vehicle && r.km > 999999; }))
                listed << vehicle;
        return listed;
    }
    // The litres the refuelling of `vehicle` takes from tank 1 (pump 1's): none for a pump without a tank.
    int offTank1(int vehicle) const {
        for (const ServiceRecord& r : allRecords())
            if (r.vehicle == vehicle) return r.pump == 1 ? vehicle : 0;
        return vehicle;  // a refuelling the archive held before
    }

    // The ids of its records whose litres the archive line cannot hold: each told once, however often it comes.
    QList<int> litresUnfit() const {
        QList<int> ids;
        for (const ServiceRecord& r : allRecords())
            if (r.refused == ServiceRecord::TooManyLitres && !ids.contains(r.id)) ids << r.id;
        return ids;
    }
    // The hand-overs to the mobile tank of kMobileTankVehicle the two runs write: one for each of its refuellings
    // passed on, but none for one whose day or litres the archive line cannot hold.
    qsizetype handedOver() const {
        qsizetype count = exported().count(kMobileTankVehicle);
        QList<int> refused;
        for (const ServiceRecord& r : allRecords())
            if (r.vehicle == kMobileTankVehicle && !refused.contains(r.id) &&
                (r.refused == ServiceRecord::NoDay || r.refused == ServiceRecord::TooManyLitres)) {
                refused << r.id;
                --count;
            }
        return count;
    }
    // The refuellings the two runs pass on to VIREO.CSV (through rifoonline.dat): the ones they stored, each once, in
    // the order stored; a refuelling the archive held before was exported when it was stored. A case with records
    // left out names them all, in the replies' order.
    QList<int> exported() const { return passedOnToo.isEmpty() ? afterSecond.mid(held.size()) : passedOnToo; }
};

// The office's corrections of the line of vehicle 11 (its first in the archive) after it was stored: the record
// editor's km and litres with "Salva", which writes the code byte as 128 + job.
inline QByteArray correctedByTheOffice(const QByteArray& archive) {
    QByteArray out = archive;
    const qsizetype at = out.indexOf(",0011,000000,01,0011.00,");
    if (at < 0) return out;
    out.replace(at, 24, ",0011,001099,01,0012.00,");
    const qsizetype code = out.indexOf(",032\r\n", at);
    out.replace(code, 4, ",160");
    return out;
}

inline const ResentCase kResentCases[] = {
    {.name = "in id order (control)", .records = {{1011, 11}, {1012, 12}, {1013, 13}},
     .afterFirst = {11, 12, 13}, .firstId = "00001013", .afterSecond = {11, 12, 13}, .secondId = "00001013"},
    {.name = "newest first", .records = {{1011, 11}, {1012, 12}, {1013, 13}}, .newestFirst = true,
     .afterFirst = {13, 12, 11}, .firstId = "00001013", .afterSecond = {13, 12, 11}, .secondId = "00001013"},
    {.name = "nothing sent again (control)", .records = {{1009, 9}, {1010, 10}, {1011, 11}, {1012, 12}},
     .held = {10, 11}, .askedFrom = 1011,
     .afterFirst = {10, 11, 12}, .firstId = "00001012", .afterSecond = {10, 11, 12}, .secondId = "00001012"},
    {.name = "sent again at and below the id asked, one of them not held",
     .records = {{1009, 9}, {1010, 10}, {1011, 11}, {1012, 12}}, .held = {10, 11}, .askedFrom = 1011, .sentAgain = 3,
     .afterFirst = {10, 11, 9, 12}, .firstId = "00001012", .afterSecond = {10, 11, 9, 12}, .secondId = "00001012",
     .passedOnToo = {9, 10, 11, 12}},
    {.name = "sent again with lines ended by a CR alone",
     .records = {{1009, 9}, {1010, 10}, {1011, 11}, {1012, 12}}, .held = {10, 11}, .askedFrom = 1011, .sentAgain = 3,
     .lineEnd = "\r",
     .afterFirst = {10, 11, 9, 12}, .firstId = "00001012", .afterSecond = {10, 11, 9, 12}, .secondId = "00001012",
     .passedOnToo = {9, 10, 11, 12}},
    {.name = "one record twice in one reply", .records = {{1011, 11}, {1012, 12}, {1012, 12}, {1013, 13}},
     .afterFirst = {11, 12, 13}, .firstId = "00001013", .afterSecond = {11, 12, 13}, .secondId = "00001013"},
    {.name = "one id twice with two refuellings", .records = {{1011, 11}, {1012, 12}, {1012, 22}},
     .afterFirst = {11, 12, 22}, .firstId = "00001012", .afterSecond = {11, 12, 22}, .secondId = "00001012"},
    {.name = "a new record whose archive line equals the one before (two fills of one preset quantity)",
     .records = {{1011, 11}}, .later = {{1012, 11}},
     .afterFirst = {11}, .firstId = "00001011", .afterSecond = {11, 11}, .secondId = "00001012"},
    {.name = "whole at its announced length, newest first, its last line without its LF",
     .records = {{1011, 11}, {1012, 12}, {1013, 13}}, .newestFirst = true, .lastLineEnded = false,
     .afterFirst = {13, 12, 11}, .firstId = "00001013", .afterSecond = {13, 12, 11}, .secondId = "00001013"},
    {.name = "the last line cut without its LF", .records = {{1011, 11}, {1012, 12}}, .cut = {2, 106},
     .afterFirst = {}, .firstId = "1010", .afterSecond = {11, 12}, .secondId = "00001012"},
    {.name = "newest first, the last line cut without its LF", .records = {{1011, 11}, {1012, 12}, {1013, 13}},
     .newestFirst = true, .cut = {3, 106},
     .afterFirst = {}, .firstId = "1010", .afterSecond = {13, 12, 11}, .secondId = "00001013"},
    {.name = "in no order, cut 40 characters into the second record", .records = {{1012, 12}, {1015, 15}, {1011, 11}},
     .askedFrom = 1000, .cut = {2, 40},
     .afterFirst = {}, .firstId = "1000", .afterSecond = {12, 15, 11}, .secondId = "00001015"},
    {.name = "a reply compressed with gzip", .records = {{1011, 11}, {1012, 12}}, .gzipped = true,
     .afterFirst = {}, .firstId = "1010", .afterSecond = {11, 12}, .secondId = "00001012"},
    {.name = "a pump-1 record sent again after one of the other meter factor",
     .records = {{1011, 11, 1, 10}}, .later = {{1012, 12}}, .newestFirst = true, .sentAgain = 1,
     .afterFirst = {11}, .firstId = "00001011", .afterSecond = {11, 12}, .secondId = "00001012"},
    {.name = "a record left out by the filters sent again",
     .records = {{1011, 11}, {1012, kMobileTankVehicle, kLeftOutPump}, {1013, 13}}, .sentAgain = 3,
     .afterFirst = {11, 13}, .firstId = "00001013", .afterSecond = {11, 13}, .secondId = "00001013",
     .passedOnToo = {11, kMobileTankVehicle, 13}},
    {.name = "records refused (a day that never was, an empty record) sent again",
     .records = {{1011, 11}, {1012, 21, 1, 100, 0, ServiceRecord::NoDay}, {1013, 0, 1, 100, 0, ServiceRecord::Empty}, {1014, 14}},
     .sentAgain = 4,
     .afterFirst = {11, 14}, .firstId = "00001014", .afterSecond = {11, 14}, .secondId = "00001014",
     .passedOnToo = {11, 21, 0, 14}},
    {.name = "litres past the archive line sent again",
     .records = {{1011, 11}, {1012, 23, 1, 100, 0, ServiceRecord::TooManyLitres}, {1013, 13}}, .sentAgain = 3,
     .afterFirst = {11, 13}, .firstId = "00001013", .afterSecond = {11, 13}, .secondId = "00001013",
     .passedOnToo = {11, 23, 13}},
    {.name = "litres past the archive line of a mobile tank's vehicle sent again",
     .records = {{1011, 11}, {1012, kMobileTankVehicle, 1, 100, 0, ServiceRecord::TooManyLitres}, {1013, 13}},
     .sentAgain = 3,
     .afterFirst = {11, 13}, .firstId = "00001013", .afterSecond = {11, 13}, .secondId = "00001013",
     .passedOnToo = {11, kMobileTankVehicle, 13}},
    {.name = "a record whose km widens its archive line sent again",
     .records = {{1011, 11, 1, 100, 1500000}}, .later = {{1012, 12}}, .newestFirst = true, .sentAgain = 1,
     .afterFirst = {11}, .firstId = "00001011", .afterSecond = {11, 12}, .secondId = "00001012"},
    {.name = "a record of pump 150 sent again", .records = {{1011, 11, 150}}, .later = {{1012, 12}}, .sentAgain = 1,
     .afterFirst = {11}, .firstId = "00001011", .afterSecond = {11, 12}, .secondId = "00001012"},
    {.name = "ids started again: a new record whose archive line equals one stored, sent with it",
     .records = {{1, 11}}, .later = {{2, 11}}, .sentAgain = 1010,
     .afterFirst = {11}, .firstId = "1010", .afterSecond = {11, 11}, .secondId = "1010"},
    {.name = "ids started again: a record one km higher than one stored (control)",
     .records = {{1, 11}}, .later = {{2, 11, 1, 100, 1}}, .sentAgain = 1010,
     .afterFirst = {11}, .firstId = "1010", .afterSecond = {11, 11}, .secondId = "1010"},
    {.name = "a line the office corrected, then sent again", .records = {{1011, 11}, {1012, 12}}, .later = {{1013, 13}},
     .sentAgain = 2,
     .afterFirst = {11, 12}, .firstId = "00001012", .afterSecond = {11, 12, 13}, .secondId = "00001013",
     .office = correctedByTheOffice},
    {.name = "a record of last December sent again in January, when its year takes the service's time",
     .records = {{1011, 11, 1, 100, 0, ServiceRecord::None, "20231220"}}, .later = {{1012, 12}}, .sentAgain = 1,
     .afterFirst = {11}, .firstId = "00001011", .afterSecond = {11, 12}, .secondId = "00001012", .nextYear = true},
    {.name = "a late record below the id asked, equal to a stored one, sent with it",
     .records = {{1010, 10}, {1012, 11}, {1013, 12}}, .later = {{1011, 11}}, .askedFrom = 1009, .sentAgain = 3,
     .afterFirst = {10, 11, 12}, .firstId = "00001013", .afterSecond = {10, 11, 12, 11}, .secondId = "00001013"},
    {.name = "a full page all at or below the id asked",
     .records = fullPageHeld(), .held = fullPageVehicles(), .askedFrom = 1900, .sentAgain = 900,
     .afterFirst = fullPageVehicles(), .firstId = "1900", .afterSecond = fullPageVehicles(), .secondId = "1900",
     .passedOnToo = fullPageVehicles()},
};

}  // namespace support
