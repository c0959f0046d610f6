/*
 * Turns raw column values into text with plain arithmetic and fixed formats. The results depend
 * only on the arguments; floats and doubles share one formatter, and a timestamp is the date and
 * the time joined by a space.
 */
#include "column_text.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace nuvro {

std::string FormatScaledInteger(std::int64_t value, int scale) {
    const bool negative = value < 0;
    // The magnitude as unsigned, so the most negative value has one too.
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        // A positive scale multiplies by a power of ten: 12 with scale 2 gives "1200".
        digits.append(static_cast<std::size_t>(scale), '0');
    } else if (scale < 0) {
        const auto fraction = static_cast<std::size_t>(-scale);
        // Zeros in front leave at least one digit before the point: 5 with scale -2 becomes "005",
        // then "0.05".
        if (digits.size() <= fraction) {
            digits.insert(0, fraction + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - fraction, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

namespace {

// General format drops trailing zeros and turns to an exponent for large or tiny values: 16777216
// at 7 digits gives "1.677722e+07". to_chars writes no terminating null, so result.ptr marks the
// end.
template <typename Number> std::string FormatGeneral(Number value, int precision) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

// Firebird's day zero.
constexpr std::chrono::sys_days FirebirdEpoch =
    std::chrono::year{1858} / std::chrono::November / 17;

} // namespace

std::string FormatFloat(float value) {
    return FormatGeneral(value, 7);
}

std::string FormatDouble(double value) {
    return FormatGeneral(value, 15);
}

std::string FormatDate(std::int32_t days) {
    const std::chrono::year_month_day date{FirebirdEpoch + std::chrono::days{days}};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

std::string FormatTime(std::uint32_t tenThousandths) {
    // 36615000 splits into 3661 seconds and a fraction of 5000, giving "01:01:01.5000".
    const std::uint32_t seconds = tenThousandths / 10000;
    const std::uint32_t fraction = tenThousandths % 10000;
    char buffer[32];
    if (fraction == 0) {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%04u", seconds / 3600,
                      seconds / 60 % 60, seconds % 60, fraction);
    }
    return buffer;
}

std::string FormatTimestamp(std::int32_t days, std::uint32_t tenThousandths) {
    return FormatDate(days) + " " + FormatTime(tenThousandths);
}

} // namespace nuvro
