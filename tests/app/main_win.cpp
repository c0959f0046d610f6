// The Windows window tests run inside the launcher's own application object, as on POSIX.

#include "launcher_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    nuvro::TLauncherApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
