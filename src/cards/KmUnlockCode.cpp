/*
 * Derives a whole-number code from two typed numbers and a multiplier, giving nothing when an
 * input is not positive.
 */
#include "cards/KmUnlockCode.h"

#include <limits>

namespace cards {

namespace {
std::optional<qint64> positive(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok || v <= 0) return std::nullopt;
    return v;
}
}  // namespace

std::optional<qint64> kmUnlockCode(const QString& typedCode, const QString& customerCode, qint64 multiplier) {
    const auto a = positive(typedCode);
    const auto customer = positive(customerCode);
    if (!a || !customer || multiplier <= 0) return std::nullopt;
    const qint64 q = *a / *customer;
    // Dividing the limit avoids overflow in the test itself; 1234 by 100 gives q = 12, and
    // multiplier 7 makes 84.
    if (q == 0 || q > std::numeric_limits<qint64>::max() / multiplier) return std::nullopt;
    return q * multiplier;
}

std::optional<qint64> kmUnlockMultiplier(const QString& stored) { return positive(stored); }

}  // namespace cards
