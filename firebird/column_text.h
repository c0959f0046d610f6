#pragma once
// The text forms of Firebird's column values, as a query reads them.

#include <cstdint>
#include <string>

namespace nuvro {

// An exact numeric with Firebird's scale (0 or negative: digits after the point), such as
// 1250 with scale -2 giving "12.50".
std::string FormatScaledInteger(std::int64_t value, int scale);

// Shortest-exact is not what users expect of a stored float; these give the value rounded to
// the type's precision (7 and 15 significant digits), with "." as the decimal point.
std::string FormatFloat(float value);
std::string FormatDouble(double value);

// Firebird's date (days since 1858-11-17, in the years 1 to 9999 it stores) as "YYYY-MM-DD";
// its time of day (units of 1/10000 second) as "HH:MM:SS", with ".ffff" only when there is a
// fraction.
std::string FormatDate(std::int32_t days);
std::string FormatTime(std::uint32_t tenThousandths);
std::string FormatTimestamp(std::int32_t days, std::uint32_t tenThousandths);

} // namespace nuvro
