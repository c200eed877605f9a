#pragma once

#include "online/OnlineRecordLine.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>

#include <array>
#include <optional>

namespace online {

// One line of VIREO.CSV: a refuelling of the online service with its pump's meter total and counter, the
// level-probe values and the service's storage time, 28 fields separated by ";". The widths below are the
// file's format as installations hold it: each is a minimum width, and the counter is capped so that its field
// never grows past nine characters. The tank reports read the lines back field by field, since a narrower
// counter or signed probe value moves the fields after it.
struct VireoCsvLine {
    int controllerCode = 0;
    int pump = 0;
    int meterPump = 0;       // the record's meter side: its first or second pump, 0 for another pump
    int day = 0, month = 0, year = 0, hour = 0, minute = 0;  // as the record holds them, year within the century
    int driver = 0;
    int vehicle = 0;
    int km = 0;
    double litres = 0.0;
    int flags = 0;
    int job = 0;
    double meterTotal = 0.0;  // litres
    double counter = 0.0;     // litres
    int auxiliary = 0;
    int probeLevel = 0;
    int probeReading = 0;
    int signedProbe = 1500;   // hundredths
    QByteArray cardUid = "00000000";
    bool flag0 = false;
    QByteArray serverDate;    // "dd/mm/yyyy"
    QByteArray serverTime;    // "hh:mm"
    QByteArray recordId;

    // The line without its end.
    QByteArray format() const;
};

// What tells the two programs' exports apart.
struct CsvConversionRules {
    std::array<qint64, 100> startingTotals{};  // added to a pump's meter total (the companion's starting totals)
    bool clearBigDrivers = true;               // a driver above 9999 is written 0
    bool clearFlaggedKm = true;                // flag bit 0 without bits 4 and 7 writes 0 km
};

// The export's own choice of lines: nothing for a line it passes over; Fault::BadLine for a line whose pairs
// do not convert or whose meter factor is 0.
platform::Result<std::optional<VireoCsvLine>> toVireoCsvLine(const OnlineRecordLine& line,
                                                             const CsvConversionRules& rules);

}  // namespace online
