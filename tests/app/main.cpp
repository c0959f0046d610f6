// The window tests run inside the launcher's own application object, so that errors reach the
// same event boundary as in the program.

#include "launcher_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    nuvro::TLauncherApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
