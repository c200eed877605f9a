#pragma once

#include <QtCore/QByteArray>

namespace archive {

// One refuelling in zuboxKDX.txt, the cloud-box export file that every download appends to. Its writers
// differ in small ways that the reader of the file has always been given, so each keeps its own variant:
//
//   Controller  "01\t pp\t vvvv\t dddd\t <blank>km\t L,cc\t dd/mm/yy hh:mm:00" + "U" for pump 2
//   Online      "01\t pp\t vvvv\t dddd\t km\t L,cc\t dd/mm/yy hh:mm:00"
//   Companion   "01\t pp\t vvvv\t dddd\t <blank>km\t L,cc\t dd/mm/yy\t hh:mm:00\t" + "U" for pump 2, else "G"
//   Cloud       "<first>\t pp\t vvvv\t dddd\t km\t L,cc\t dd/mm/yy hh:mm:00" (first: a field of the cloud record)
//
// (the blanks after the tabs above are for reading only). Litres are written as whole litres, "," and the
// hundredths, both cut rather than rounded.
struct ZuboxKdxLine {
    enum class Variant { Controller, Online, Companion, Cloud };

    int first = 1;  // the first field, "01" except in the cloud variant
    int pump = 0;
    int vehicle = 0;
    int driver = 0;
    int km = 0;
    double litres = 0.0;
    int day = 0, month = 0, year = 0;  // year within the century
    int hour = 0, minute = 0;

    // The line without its end.
    QByteArray format(Variant variant) const;
};

}  // namespace archive
