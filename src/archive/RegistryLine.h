#pragma once

#include "platform/Result.h"

#include <QtCore/QChar>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace archive {

// Which registry: the vehicles of auto.txt or the drivers of auti.txt.
enum class RegistryKind { Vehicles, Drivers };

// One line of auto.txt or auti.txt (both share the layout), 105 characters without the line end:
//
//   NNNN,<name: 40>,<group: 50>,TTTT,C,X
//
// number 1..9999 zero-padded, name and group padded with blanks, tag number zero-padded ("0000": none),
// counter type C (vehicles: blank km, "*" hours, "!" tenths of hours, "1".."6" km plus that many millions;
// drivers: blank) and the replaced-tag mark X ("X": this line is no longer in use).
class RegistryLine {
public:
    static constexpr int kLength = 105;
    static constexpr int kNameWidth = 40;
    static constexpr int kGroupWidth = 50;
    static constexpr int kMaxNumber = 9999;

    int number = 0;
    QString name;                  // as stored: 40 characters, blanks kept
    QString group;                 // as stored: 50 characters, blanks kept
    int tag = 0;                   // 0 when none (or not a number)
    QChar counterType = u' ';
    QChar replacedMark = u' ';

    // A line without its end: at least 105 characters (more are ignored) and a number from 1 to 9999 in
    // columns 1-4 (blanks there are ignored).
    static platform::Result<RegistryLine> parse(QStringView line);
    // Columns 1-4 without blanks as a number, 0 when they are not one.
    static int numberOf(QStringView line);

    // The 105 characters: name and group cut or padded, numbers zero-padded, a null counter type or mark
    // written as a blank.
    QString format() const;

    QString code() const;          // the number as four digits
    bool replaced() const { return replacedMark == u'X'; }
    QString trimmedName() const { return name.trimmed(); }
    QString trimmedGroup() const { return group.trimmed(); }

    friend bool operator==(const RegistryLine&, const RegistryLine&) = default;
};

// Four digits with leading zeros ("7" -> "0007").
QString fourDigits(int n);

}  // namespace archive
