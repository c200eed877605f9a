#pragma once

#include "platform/NumberText.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace reports {

// `AveragesPassState`: what the averages pass carries from one refuelling to the next within a sub-report.
// "Reading" is a refuelling's counter: km, hours or tenths of hours by the vehicle's counter kind.
struct AveragesPassState {
    QString previousVehicle = QStringLiteral("    ");  // vehicle number of the last processed entry, trimmed
    QString previousLineText;                          // its 46-character text, before the pass extended it
    QString previousSameTimeKey;                       // its date, time, driver, reading and pump
    QString previousPump;                              // its pump, for the duplicate test
    QString exactAverageText;                          // the summary's exact-average line

    // Litres are counted in hundredths, as the records hold them, so no sum drifts from the exact one.
    qint64 vehicleLitres = 0;      // litres of all the vehicle's refuellings so far
    qint64 entryLitres = 0;        // litres of the current refuelling
    qint64 litresAtReading = 0;    // litres of the refuellings since the reading last changed
    platform::number::Quotient lineAverage;  // consumption of the current line, exact
    int reading = 0;               // reading of the current refuelling
    int previousReading = 0;       // reading of the vehicle's previous refuelling, or its baseline
    int distance = 0;              // reading minus previous reading at the last change of reading
    int exactDistance = 0;         // distances of the lines whose average was accepted
    qint64 exactLitres = 0;        // litres that belong to those distances
    int startReading = 0;          // the vehicle's first reading, or its baseline
    int endReading = 0;            // the vehicle's last reading
    qint64 firstLitres = 0;        // litres of the vehicle's first refuelling (0 from a baseline)
    bool newVehicle = false;       // the current refuelling opens a vehicle block
    bool sameReading = false;      // the current reading equals the previous one
    bool averageShown = false;     // the last line that reached the average test showed an average

    // The vehicle's counter, set when its block opens.
    bool countsKm = true;          // false: engine hours
    bool tenthsOfHours = false;    // the hour counter counts tenths
    QChar millionsDigit = QLatin1Char('0');  // the million before a 6-digit km reading; '0' for none
    int millionsOffset = 0;        // that digit's millions, added to the readings of the summary
    QString vehicleNameAndGroup;   // name (40) ";" group (50), for the refuelling rows

    // The exact consumption of `hundredths` litres over `distance` units of the vehicle's counter: km per litre,
    // or litres per hour (a tenths counter's distance is tenths of hours).
    platform::number::Quotient consumption(qint64 distance, qint64 hundredths) const {
        using platform::number::Wide;
        if (countsKm) return {Wide(distance) * 100, hundredths};
        return {hundredths, Wide(distance) * (tenthsOfHours ? 10 : 100)};
    }
    // The consumption as the report shows it: litres per 100 km where asked for a km counter (100 / km per litre).
    platform::number::Quotient shown(const platform::number::Quotient& consumption, bool litresPer100) const {
        if (countsKm && litresPer100) return {consumption.denominator * 100, consumption.numerator};
        return consumption;
    }

    // `VehicleSummaryRow` identity: number, name and group of the vehicle (name and group empty when the
    // registry does not know it).
    QString summaryNumber, summaryName, summaryGroup;
};

}  // namespace reports
