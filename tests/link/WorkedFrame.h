#pragma once

#include "FakeLanModule.h"

namespace linktest {

// The worked refuelling: driver 456, vehicle 123, km 12345, pump 2 on meter 1 (2.50 pulses per litre), 1,000 pulses
// = 400.00 litres, 15/03/2024 08:30, code 32: "0456,0123,012345,02,0400.00,08,30,20240315,032", answered "*VR*3".
inline peers::FakeLanModule::RefuelFrame workedFrame() {
    peers::FakeLanModule::RefuelFrame f;
    f.kind = 0x30;
    f.meter2Pump = 1;
    f.meter1Whole = 2;
    f.meter1Hundredths = 50;
    f.meter2Whole = 1;
    f.year = 24;
    f.month = 3;
    f.day = 15;
    f.hour = 8;
    f.minute = 30;
    f.km = 12345;
    f.pulses = 1000;
    f.vehicle = 123;
    f.pump = 2;
    f.code = 32;
    f.driver = 456;
    return f;
}

}  // namespace linktest
