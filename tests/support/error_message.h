#pragma once
// The message of the error an action throws, for tests that compare it with the exact text.

#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace nuvro::test {

// The message of the TError that action throws; a failure of the test, and the empty text,
// when it throws nothing. An error of another type passes on.
template <class TError = std::exception>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

} // namespace nuvro::test
