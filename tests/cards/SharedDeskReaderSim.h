#pragma once

#include "DeskReaderSim.h"

namespace cardtest {

// The reader library reads its USB setting once, at its first call: one simulated contactless reader serves
// every test of the process. Made at first use, gone when the tests end.
peers::DeskReaderSim& sharedDeskReaderSim();

}  // namespace cardtest
