#include "platform/NumberText.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace platform;

// The fixed-width forms against the C library's printf, on both sides of every rule: a value within its width
// (written digit by digit), wider than its width, negative, with the plus sign, and the doubles that are not
// numbers.
TEST(NumberText, PaddedAndFixedFormsAreThoseOfPrintf) {
    const qint64 integers[] = {0,          7,           9,           10,         99,
                               100,        9999,        10000,       123456,     999999999,
                               1000000000, 4294967295,  -1,          -9,         -10,
                               -999,       -1000,       999999999999999999,      1000000000000000000,
                               std::numeric_limits<qint64>::max(),   std::numeric_limits<qint64>::min()};
    const int widths[] = {0, 1, 2, 3, 4, 10, 18, 19, 25};
    for (const qint64 v : integers) {
        for (const int width : widths) {
            for (const bool plus : {false, true}) {
                char expected[64];
                std::snprintf(expected, sizeof expected, plus ? "%+0*lld" : "%0*lld", width, static_cast<long long>(v));
                SCOPED_TRACE(expected);
                EXPECT_EQ(number::padded(v, width, plus), QByteArray(expected));
                QByteArray line("x,");
                number::appendPadded(line, v, width, plus);
                EXPECT_EQ(line, "x," + QByteArray(expected));
            }
        }
    }

    const double doubles[] = {0.0, -0.0, 0.125, 0.375, 2.675, 9999.995, 1e20, -1.5,
                              std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const double v : doubles) {
        for (const int width : {0, 7, 12}) {
            for (const int decimals : {0, 2}) {
                for (const bool plus : {false, true}) {
                    char expected[400];
                    std::snprintf(expected, sizeof expected, plus ? "%+0*.*f" : "%0*.*f", width, decimals, v);
                    SCOPED_TRACE(expected);
                    EXPECT_EQ(number::fixed(v, width, decimals, plus), QByteArray(expected));
                }
            }
        }
    }
}
