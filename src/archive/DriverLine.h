#pragma once

#include "archive/RegistryLine.h"

namespace archive {

// A line of the driver registry auti.txt: the layout of the vehicle registry, normally with a blank counter
// type.
class DriverLine : public RegistryLine {
public:
    DriverLine() = default;
    explicit DriverLine(RegistryLine line) : RegistryLine(std::move(line)) {}

    static platform::Result<DriverLine> parse(QStringView line);
};

}  // namespace archive
