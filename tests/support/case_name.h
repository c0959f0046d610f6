#pragma once
// Names each case of a parameterised test by its name field.

#include <gtest/gtest.h>
#include <string>

namespace nuvro::test {

struct TCaseName {
    template <class TCase>
    std::string operator()(const ::testing::TestParamInfo<TCase>& testCase) const {
        return testCase.param.name;
    }
};

} // namespace nuvro::test
