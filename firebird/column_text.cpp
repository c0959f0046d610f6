#include "column_text.h"

#include <charconv>
#include <cstdio>

namespace nuvro {

std::string FormatScaledInteger(std::int64_t value, int scale) {
    const bool negative = value < 0;
    // The magnitude as unsigned, so the most negative value has one too.
    std::uint64_t magnitude =
        negative ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        digits.append(static_cast<std::size_t>(scale), '0');
    } else if (scale < 0) {
        const auto fraction = static_cast<std::size_t>(-scale);
        if (digits.size() <= fraction) {
            digits.insert(0, fraction + 1 - digits.size(), '0');
        }
        digits.insert(digits.size() - fraction, 1, '.');
    }
    return negative ? "-" + digits : digits;
}

namespace {

template <typename Number> std::string FormatGeneral(Number value, int precision) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// 1858-11-17, Firebird's day zero, counted from 1970-01-01.
constexpr std::int64_t FirebirdEpochFromUnixEpoch = -40587;

} // namespace

std::string FormatFloat(float value) {
    return FormatGeneral(value, 7);
}

std::string FormatDouble(double value) {
    return FormatGeneral(value, 15);
}

std::string FormatDate(std::int32_t days) {
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(static_cast<std::int64_t>(days) + FirebirdEpochFromUnixEpoch, year, month, day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(year), month,
                  day);
    return buffer;
}

std::string FormatTime(std::uint32_t tenThousandths) {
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
