#include "platform/NumberText.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <vector>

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

// The hundredths taken without text must be the ones "%.2f" shows, ties (exact binary halves such as 0.125)
// included, wherever they are given.
TEST(NumberText, HundredthsAreThoseOfPrintf) {
    std::vector<double> values = {0.0, 0.004, 0.005, 0.0049999999, 1e-300, 5e-324, 9999.994, 9999.995, 9999.99,
                                  123456.785, 9999999999999.99};
    for (int i = 0; i < 40000; ++i) values.push_back(i / 8.0);     // every exact half and quarter hundredth
    for (int i = 0; i < 20000; ++i) values.push_back(i / 1000.0);  // the nearest doubles to x.xx5
    std::mt19937_64 random(26);
    for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(double(random() >> 11), -10 - int(random() % 60)));
    for (const double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", v);
        QByteArray digits(text);
        digits.remove(digits.size() - 3, 1);
        const auto h = number::hundredths(v);
        ASSERT_TRUE(h.has_value()) << text;
        ASSERT_EQ(*h, digits.toLongLong()) << text;
    }
    for (const double v : {-0.0, -0.01, 1e13, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(number::hundredths(v).has_value()) << v;
}

// A number of hundredths written in the "%0<width>.2f" form of its decimal value, signs and widths as printf sets
// them; the largest magnitudes, past any double's hundredths, keep every digit.
TEST(NumberText, FixedHundredthsAreTheDecimalValueInPrintfsForm) {
    const qint64 values[] = {0, 1, 9, 10, 99, 100, 99154, 100000, 94647, -1, -99, -100, -123456, 999999999999};
    for (const qint64 h : values) {
        for (const int width : {0, 4, 10, 14}) {
            for (const bool plus : {false, true}) {
                char expected[64];
                std::snprintf(expected, sizeof expected, plus ? "%+0*.2f" : "%0*.2f", width, double(h) / 100);
                SCOPED_TRACE(expected);
                EXPECT_EQ(number::fixedHundredths(h, width, plus), QByteArray(expected));
                QByteArray line("x;");
                number::appendFixedHundredths(line, h, width, plus);
                EXPECT_EQ(line, "x;" + QByteArray(expected));
            }
        }
    }
    EXPECT_EQ(number::fixedHundredths(std::numeric_limits<qint64>::max(), 10), "92233720368547758.07");
    EXPECT_EQ(number::fixedHundredths(std::numeric_limits<qint64>::min(), 10), "-92233720368547758.08");
}

// Other counts of decimals in the same form.
TEST(NumberText, FixedScaledWritesItsDecimals) {
    EXPECT_EQ(number::fixedScaled(1234567, 3, 0), "1234.567");
    EXPECT_EQ(number::fixedScaled(-5, 3, 7), "-00.005");
    EXPECT_EQ(number::fixedScaled(42, 0, 4, true), "+042");
    EXPECT_EQ(number::fixedScaled(1, 18, 0), "0.000000000000000001");
}

// A quotient of whole numbers rounded once from its exact value, a half away from zero, where the double nearest
// the quotient lies below the half (2.275, 0.155, 1.015) or above it.
TEST(NumberText, RoundedQuotientRoundsTheExactValueOnce) {
    using number::Wide;
    const struct {
        Wide numerator, denominator;
        int decimals;
        std::optional<qint64> rounded;
    } cases[] = {
        {9100, 4000, 2, 228},           {558, 3600, 2, 16},          {54, 3600, 2, 2},
        {1015, 1000, 2, 102},           {1175, 1000, 2, 118},        {1035, 1000, 2, 104},
        {-1015, 1000, 2, -102},         {1015, -1000, 2, -102},      {-1014, -1000, 2, 101},
        {1, 3, 2, 33},                  {2, 3, 2, 67},               {0, 7, 2, 0},
        {-1, 300, 2, 0},                {12345678, 1, -1, 1234568},  {12344999, 1, -3, 12345},
        {5, 10, 0, 1},                  {4, 10, 0, 0},               {1, 0, 2, std::nullopt},
        {Wide(std::numeric_limits<qint64>::max()), 1, 0, std::numeric_limits<qint64>::max()},
        {Wide(std::numeric_limits<qint64>::max()), 1, 1, std::nullopt},
        {Wide(1) << 120, 1, 30, std::nullopt},
        {1, Wide(1) << 120, -30, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(double(c.numerator) / double(c.denominator));
        EXPECT_EQ(number::roundedQuotient(c.numerator, c.denominator, c.decimals), c.rounded);
    }
}

// The decimal a double stands for: the shortest text that reads it back, as an exact quotient.
TEST(NumberText, ShortestDecimalIsTheTextThatReadsBackAsTheDouble) {
    const struct {
        double value;
        long long numerator, denominator;
    } cases[] = {
        {1000.75, 100075, 100}, {-2.5, -25, 10}, {0, 0, 1}, {1e17, 100000000000000000, 1}, {0.1 + 0.2, 30000000000000004, 100000000000000000},
        {1e-300, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto q = number::shortestDecimal(c.value);
        ASSERT_TRUE(q);
        EXPECT_EQ(qint64(q->numerator), c.numerator);
        EXPECT_EQ(qint64(q->denominator), c.denominator);
    }
    EXPECT_FALSE(number::shortestDecimal(1e38));
    EXPECT_FALSE(number::shortestDecimal(std::nan("")));
    EXPECT_FALSE(number::shortestDecimal(std::numeric_limits<double>::infinity()));
    const auto big = number::shortestDecimal(9.5e37);
    ASSERT_TRUE(big);
    EXPECT_EQ(qint64(big->numerator / number::Wide(1e18) / number::Wide(1e18)), 95);
}

// A whole number past what 64 bits hold stays at the limit on its side, where Qt's reading gives 0; text that is no
// number is none.
TEST(NumberText, AWholeNumberPastSixtyFourBitsStaysAtItsLimit) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"0", 0},
        {" +42 ", 42},
        {"-3000000000", -3000000000LL},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"-9223372036854775808", kMin},
        {"-9223372036854775809", kMin},
        {"000000000000000000000000000012", 12},
        {"99999999999999999999999", kMax},
        {"-99999999999999999999999", kMin},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1.5", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(number::wholeAtLimit(QString::fromLatin1(c.text)), c.value) << c.text;
}
