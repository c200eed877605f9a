#pragma once

#include "archive/RegistryLine.h"

namespace archive {

// A line of the vehicle registry auto.txt, with the meaning of its counter type.
class VehicleLine : public RegistryLine {
public:
    enum class Counter { Km, Hours, TenthsOfHours };

    VehicleLine() = default;
    explicit VehicleLine(RegistryLine line) : RegistryLine(std::move(line)) {}

    static platform::Result<VehicleLine> parse(QStringView line);

    // Blank (or any code not listed) counts kilometres; "*" hours; "!" hours counted in tenths.
    Counter counter() const;
    // "1".."6": the kilometres read plus that many millions; 0 otherwise.
    int kmMillions() const;
};

}  // namespace archive
