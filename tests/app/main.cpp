// The window tests run inside the launcher's own application object, so that errors reach the
// same event boundary as in the program. With --make-samples=FOLDER, the program makes the
// sample company databases that the window tests share, and ends.

#include "launcher_application.h"
#include "window_fixture.h"

#include <gtest/gtest.h>
#include <string_view>

int main(int argc, char** argv) {
    constexpr std::string_view makeSamples = "--make-samples=";
    if (argc == 2 && std::string_view(argv[1]).starts_with(makeSamples)) {
        const bool made = nuvro::test::MakeSampleDatabases(argv[1] + makeSamples.size());
        return made ? 0 : 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    nuvro::TLauncherApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
