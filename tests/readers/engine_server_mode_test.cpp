// The engine's mode as a site's firebird.conf selects it, read as the engine reads the file
// (each case checked against the engine: two embedded clients at once on one file).

#include "engine_server_mode.h"

#include <gtest/gtest.h>
#include <string>

namespace nuvro {
namespace {

TEST(EngineServerMode, IsReadAsTheEngineReadsIt) {
    struct TCase {
        const char* Configuration;
        TEngineServerMode Expected;
    };
    const TCase cases[] = {
        {"", TEngineServerMode::Super},
        {"#ServerMode = Classic\n", TEngineServerMode::Super},
        {"ServerMode = Classic\n", TEngineServerMode::Classic},
        {"ServerMode = Super\n", TEngineServerMode::Super},
        {"ServerMode = SuperClassic\n", TEngineServerMode::SuperClassic},
        {"servermode=classic", TEngineServerMode::Classic},
        {"  SERVERMODE\t=  superCLASSIC  \r\n", TEngineServerMode::SuperClassic},
        {"ServerMode = Classic # shared with the business application\n",
         TEngineServerMode::Classic},
        {"ServerMode = \"Classic\"\n", TEngineServerMode::Classic},
        {"ServerMode = MultiProcess\n", TEngineServerMode::Classic},
        {"ServerMode = ThreadedShared\n", TEngineServerMode::SuperClassic},
        {"ServerMode = ThreadedDedicated\n", TEngineServerMode::Super},
        {"ServerMode = Bogus\n", TEngineServerMode::Super},
        {"ServerMode =\n", TEngineServerMode::Super},
        {"ServerModeX = Classic\nMyServerMode = Classic\n", TEngineServerMode::Super},
        {"ServerMode Classic\n", TEngineServerMode::Super},
        // The first line that names it counts, an unknown value included.
        {"ServerMode = Classic\nServerMode = Super\n", TEngineServerMode::Classic},
        {"ServerMode = Super\nServerMode = Classic\n", TEngineServerMode::Super},
        {"ServerMode = Bogus\nServerMode = Classic\n", TEngineServerMode::Super},
        {"RemoteServicePort = 3050\n\n# Architecture\nServerMode = Classic\nDefaultDbCachePages = "
         "2048\n",
         TEngineServerMode::Classic},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ServerModeOf(c.Configuration), c.Expected) << '"' << c.Configuration << '"';
    }
    EXPECT_FALSE(SharesEngineLocks(TEngineServerMode::Super));
    EXPECT_TRUE(SharesEngineLocks(TEngineServerMode::SuperClassic));
    EXPECT_TRUE(SharesEngineLocks(TEngineServerMode::Classic));
}

} // namespace
} // namespace nuvro
