#pragma once

#include "platform/Result.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace messages {

// The four unit names as the program holds them while it runs: the settings values Unit, UniCorta and UniKm
// with one blank appended when they are read, UniChilom as stored. The defaults are those of a new
// installation. They fill the placeholders $UNIT$, $U$, $CHILOMET$ and $K$ of the message texts.
struct UnitNames {
    QString unit = QStringLiteral("Litri ");
    QString shortUnit = QStringLiteral("L. ");
    QString distance = QStringLiteral("Chilometri");
    QString shortDistance = QStringLiteral("Km ");

    // From the values as the settings file stores them.
    static UnitNames fromStored(const QString& unit, const QString& shortUnit, const QString& distance,
                                const QString& shortDistance);
    bool operator==(const UnitNames&) const = default;
};

// Where the unit choice reads and writes the settings it touches. The program's settings object implements it;
// the values are saved with the settings when the program ends.
class UnitSettings {
public:
    virtual ~UnitSettings() = default;
    virtual UnitNames units() const = 0;
    virtual void setUnits(const UnitNames& units) = 0;
    // Whether units set now reach the next start; otherwise why not, with the file named.
    virtual platform::Status unitsKept() const = 0;
    // Consumption shown as volume per 100 distance units (settings key litri100km).
    virtual bool litresPer100() const = 0;
    virtual void setLitresPer100(bool on) = 0;
};

// The five fixed unit items, 25 characters each: volume unit (1-6), short volume unit (8-10), distance name
// (12-21), short distance unit (23-25), separated by commas.
const QStringList& unitItems();
// The names in the fixed columns of a unit item.
UnitNames unitsFromItem(const QString& item);
// The two consumption forms built from the held names: distance per volume, volume per 100 distance units.
QStringList consumptionItems(const UnitNames& units);

// Overwrites every placeholder in `line` in place, each value cut or padded with blanks to its placeholder's
// width, so a text keeps its length and report columns stay where they are.
void fillUnitPlaceholders(QString& line, const UnitNames& units);

}  // namespace messages
