/*
 * Makes the process's one simulated desk reader at the first call, puts its USB setting into
 * RFLINK01_USB before handing it out, and deletes it when the global test environment is torn
 * down.
 */
#include "SharedDeskReaderSim.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace cardtest {

namespace {

peers::DeskReaderSim* g_sim = nullptr;

class SimEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        delete g_sim;
        g_sim = nullptr;
    }
};

[[maybe_unused]] const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

}  // namespace

peers::DeskReaderSim& sharedDeskReaderSim() {
    if (!g_sim) {
        g_sim = new peers::DeskReaderSim();
        setenv("RFLINK01_USB", g_sim->usbSpec().toLocal8Bit().constData(), 1);
    }
    return *g_sim;
}

}  // namespace cardtest
