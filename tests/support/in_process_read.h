#pragma once
// One database read in the test's own process, as the yardstick for what a reader answers.

#include <string>

namespace nuvro::test {

// "read" when the company record of the database at path is read with the test account, else
// the exact message of the failure.
std::string ReadInThisProcess(const std::string& path);

} // namespace nuvro::test
