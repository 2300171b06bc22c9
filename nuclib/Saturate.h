#pragma once
// Float to integer conversions for values that come from callers: NaN gives 0 and values
// beyond the target range stick to its limits, where a plain cast would be undefined.

#include <cmath>
#include <cstdint>
#include <limits>

namespace CRV {

template <typename Int>
Int saturateCast(double value)
{
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // The largest 32/64-bit values are not exact doubles; compare against 2^bits instead.
    const double upper = std::ldexp(1.0, std::numeric_limits<Int>::digits);
    if (truncated >= upper)
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(truncated);
}

}  // namespace CRV
