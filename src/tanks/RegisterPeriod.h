#pragma once

#include <QtCore/QDate>

#include <optional>

namespace tanks::period {

// The register window's period and its presets (items of `ComboBoxPeriodo`).
struct Period {
    QDate from;
    QDate to;
    bool operator==(const Period&) const = default;
};

enum Preset {
    FromLastMonth = 0,  // first day of the previous month .. today
    ThisMonth = 1,      // first day of this month .. today
    LastWeek = 2,       // Monday .. Sunday of the week before yesterday's Sunday
    LastMonth = 3,      // the whole previous month
    ByHand = 4,         // the dates as they stand
};

// The dates of a preset; nothing for ByHand.
std::optional<Period> preset(int entry, QDate today);
// A start date set by hand: the period ends on the last day of its month, and neither date lies after today
// nor the end before the start.
Period startChanged(QDate start, QDate today);
// An end date picked by hand: not before the start, not after today.
Period endChanged(Period p, QDate today);

}  // namespace tanks::period
