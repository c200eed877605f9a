#pragma once

#include "cards/CardImage.h"

#include "archive/ArchiveRecordLine.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

namespace cards::datacard {

// The refuellings a data card carries in the controller's own format: entries from byte 48, each told by its
// first byte (FF FF end, FF date marker, FE external total, a 9-byte record with a driver when the first byte
// has all of E8, a 7-byte record otherwise).
struct Decoded {
    struct Line {
        archive::ArchiveRecordLine line;
        bool lowersStock = false;  // a record of pumps 1 to 99 (never the external total's pump-99 line)
        QByteArray source;         // what the card gave for it (see `sources`)
    };
    QList<Line> lines;
    // Records the 46-character archive line cannot hold (litres from a meter constant of 0, km above 999,999,
    // 10,000 litres or more, pump 100 and above, a day or month above 99) or dated on a day that is none (one its
    // month does not have, 29/02 of a year that is not leap; on a KeMate3 card also a time that is none), with their
    // raw bytes in hexadecimal, led by their date marker when the date keeps them out: not stored.
    QStringList unfit;
    QList<QByteArray> unfitSources;  // what the card gave for each of `unfit`, in order
    // Every record's bytes as the card gave them, with what of the card it took its date from (the date marker) and,
    // for the external total's line, the total's own entry: what tells one refuelling of the card from another,
    // whatever the office later did to its archive line. Two equal refuellings in one four-minute step give equal
    // bytes: they are told apart by how many times the card holds them.
    QList<QByteArray> sources() const;
};

// A KeMate3 card: up to 79 nine-byte records from byte 48 (tag k5, quantity in hundredths in k6-k8); with
// `driverTags` the tag is the driver, else the vehicle. `endFound` false: all 79 places were used.
struct KeMate3Decoded : Decoded {
    bool endFound = false;
};
KeMate3Decoded decodeKeMate3(const CardImage& image, bool driverTags);

// A KeMate totals card: the 51 tag totals (bytes 148 + 3n), split into lines of 9999 - s litres at most, dated
// `now`, and the report's line of each tag.
struct KeMateTotals {
    Decoded decoded;
    QStringList memo;  // " %02d %09.2f" per tag, " DISABILITATA" for a disabled one
};
KeMateTotals decodeKeMateTotals(const CardImage& image, const QDateTime& now);

// A 900-series card: four-byte entries from byte 48, pump byte 47, whole meter constant byte 46.
Decoded decodeSeries900(const CardImage& image);

// Decodes the data area of the image. `contactless`: the card was read by a Mifare reader, so its meter decimals
// are bytes 765-766 and the data stop at 765; otherwise at 1017-1018, stopping at 1017.
Decoded decodeController(const CardImage& image, bool contactless);

// The meter constant of pump 1 or 2 of the card: whole part + hundredths.
double meterConstant(const CardImage& image, int pumpIndex, bool contactless);

}  // namespace cards::datacard
