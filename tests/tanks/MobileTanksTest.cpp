#include "tanks/MobileTanks.h"

#include <gtest/gtest.h>

TEST(MobileTanks, FirstLineOfTheVehicleGivesItsPump) {
    const QStringList list{"0007,9", "  12,95", "0012,96", "abcd,91", "0013,xx"};
    struct Case {
        int vehicle;
        std::optional<int> pump;
    };
    const Case cases[] = {{12, 95}, {7, 9}, {13, 0}, {0, std::nullopt}, {44, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vehicle);
        EXPECT_EQ(tanks::findMobileTank(list, c.vehicle), c.pump);
    }
    // A line whose vehicle is no number reads as 0, which vehicle 0 never asks for.
    EXPECT_EQ(tanks::findMobileTank({"abcd,91"}, 0), std::nullopt);
}
