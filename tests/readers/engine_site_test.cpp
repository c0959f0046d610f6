// A site's firebird.conf read as the Firebird 3 engine reads it, includes followed (each case
// checked against the client: isql-fb with FIREBIRD at a folder of the test's, the port it
// connected to and the files it opened seen through strace), and the port of the site's server
// as the client's loopback provider takes it.

#include "engine_site.h"
#include "files.h"
#include "temporary_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace nuvro {
namespace {

namespace fs = std::filesystem;
using test::TTemporaryFolder;
using test::WriteFile;

TEST(EngineConfiguration, IncludedFilesAreReadInPlaceAsTheEngineFindsThem) {
    const TTemporaryFolder root;
    const TTemporaryFolder other;
    const fs::path& r = root.Path();
    fs::create_directories(r / "sub");
    fs::create_directories(r / "d1");
    fs::create_directories(other.Path() / "conf.d");
    WriteFile(r / "sub" / "a.conf", "A = 1\ninclude b.conf\n");
    WriteFile(r / "sub" / "b.conf", "B = 2\n");
    WriteFile(r / "d1" / "p.conf", "P = 3\n");
    WriteFile(other.Path() / "conf.d" / "x.conf", "X = 4\n");
    WriteFile(other.Path() / "conf.d" / "x.txt", "Y = 5\n");
    const std::string absolute = other.Path().string();
    struct TCase {
        std::string Configuration;
        std::string Text;
        std::vector<fs::path> Included;
        // Any include line, matched or not, has the engine list folders.
        bool Includes = true;
    };
    const std::vector<TCase> cases = {
        {"ServerMode = Classic\n", "ServerMode = Classic\n", {}, false},
        // Relative to the including file's folder, also in an included file.
        {"include sub/a.conf\nZ = 0\n",
         "A = 1\nB = 2\nZ = 0\n",
         {r / "sub/a.conf", r / "sub/b.conf"}},
        {"  INCLUDE\tsub/b.conf\n", "B = 2\n", {r / "sub/b.conf"}},
        {"include ../" + root.Path().filename().string() + "/sub/b.conf\n",
         "B = 2\n",
         {r / "../" / root.Path().filename() / "sub/b.conf"}},
        {"include " + absolute + "/conf.d/*.conf\n", "X = 4\n", {other.Path() / "conf.d/x.conf"}},
        {"include d*/p.conf\n", "P = 3\n", {r / "d1/p.conf"}},
        {"include $(root)/sub/b.conf\n", "B = 2\n", {r / "sub/b.conf"}},
        {"include $(this)/sub/b.conf\n", "B = 2\n", {r / "sub/b.conf"}},
        // The rest of the line is the name: quotes and a comment make a name nothing matches.
        {"include \"sub/b.conf\"\n", "", {}},
        {"include sub/b.conf # mode\n", "", {}},
        {"include no*.conf\ninclude nothere.conf\n", "", {}},
        // Not include lines.
        {"include=sub/b.conf\n# include sub/b.conf\nincludes sub/b.conf\n",
         "include=sub/b.conf\n# include sub/b.conf\nincludes sub/b.conf\n",
         {},
         false},
    };
    for (const TCase& c : cases) {
        WriteFile(r / "firebird.conf", c.Configuration);
        const TEngineConfiguration read = ReadEngineConfiguration(r / "firebird.conf", r);
        EXPECT_EQ(read.Text, c.Text) << c.Configuration;
        std::vector<fs::path> expected = {r / "firebird.conf"};
        expected.insert(expected.end(), c.Included.begin(), c.Included.end());
        EXPECT_EQ(read.Files, expected) << c.Configuration;
        EXPECT_EQ(read.Includes, c.Includes) << c.Configuration;
    }
}

TEST(EngineConfiguration, AModeSetInAnIncludedFileCountsWhereTheEngineReadsIt) {
    const TTemporaryFolder root;
    WriteFile(root.Path() / "engine-mode.conf", "ServerMode = Classic\n");
    WriteFile(root.Path() / "super.conf", "ServerMode = Super\n");
    // The first line that sets it counts, includes read in place.
    const std::map<std::string, TEngineServerMode> cases = {
        {"include engine-mode.conf\n", TEngineServerMode::Classic},
        {"include engine-mode.conf\nServerMode = Super\n", TEngineServerMode::Classic},
        {"ServerMode = SuperClassic\ninclude engine-mode.conf\n", TEngineServerMode::SuperClassic},
        {"include super.conf\ninclude engine-mode.conf\n", TEngineServerMode::Super},
    };
    for (const auto& [configuration, mode] : cases) {
        WriteFile(root.Path() / "firebird.conf", configuration);
        EXPECT_EQ(
            ServerModeOf(ReadEngineConfiguration(root.Path() / "firebird.conf", root.Path()).Text),
            mode)
            << configuration;
    }
}

TEST(EngineConfiguration, AnIncludeThatIncludesItselfStops) {
    const TTemporaryFolder root;
    WriteFile(root.Path() / "firebird.conf", "include firebird.conf\nServerMode = Classic\n");
    const TEngineConfiguration read =
        ReadEngineConfiguration(root.Path() / "firebird.conf", root.Path());
    EXPECT_EQ(ServerModeOf(read.Text), TEngineServerMode::Classic);
    EXPECT_EQ(read.Files.size(), 17u);
}

TEST(EngineSite, TheServerPortIsTheOneTheClientConnectsTo) {
    const TServiceLookUp services = [](const std::string& name) -> std::optional<std::uint16_t> {
        if (name == "gds_db") {
            return 3050;
        }
        if (name == "ssh") {
            return 22;
        }
        return std::nullopt;
    };
    const TServiceLookUp noServices = [](const std::string&) { return std::nullopt; };
    struct TCase {
        const char* Configuration;
        std::optional<std::uint16_t> Port;
    };
    const TCase cases[] = {
        {"", 3050},
        {"RemoteServicePort = 3051\n", 3051},
        {"RemoteServicePort = 3051 # the office's\n", 3051},
        {"RemoteServicePort = \" 3099 \"\n", 3099},
        {"RemoteServicePort = 017\n", 17},
        {"RemoteServicePort = 3K\n", 3072},
        {"RemoteServicePort = 70000\n", 4464},
        {"RemoteServicePort = -1\n", 65535},
        {"RemoteServicePort = 0\n", 3050},
        {"RemoteServicePort = 1G\n", 3050},
        {"RemoteServicePort = abc\n", 3050},
        {"RemoteServicePort = 3099abc\n", 3050},
        {"RemoteServicePort = +3099\n", 3050},
        {"RemoteServicePort = 0x10\n", 3050},
        {"RemoteServicePort = 3077\nRemoteServicePort = 3078\n", 3077},
        {"RemoteServiceName = ssh\n", 22},
        {"RemoteServiceName = 4000\n", 4000},
        {"RemoteServiceName = ssh\nRemoteServicePort = 3099\n", 3099},
        {"RemoteServiceName = nosuch\n", std::nullopt},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ServerPortOf(c.Configuration, services), c.Port) << c.Configuration;
    }
    // Where the services database does not know Firebird's name, the client takes its port.
    EXPECT_EQ(ServerPortOf("", noServices), 3050);
    EXPECT_EQ(ServerPortOf("RemoteServiceName = ssh\n", noServices), std::nullopt);
}

TEST(EngineSite, SortsSpillWhereTempDirectoriesSays) {
    // Absolute names are spelt as this system spells them: "/a" has no drive on Windows.
    const fs::path root = fs::current_path().root_path();
    const fs::path a = root / "a";
    const fs::path bc = root / "b c";
    EXPECT_EQ(TemporaryFoldersOf(""), std::vector<fs::path>{});
    EXPECT_EQ(
        TemporaryFoldersOf("TempDirectories = " + a.string() + " ; " + bc.string() + ";relative\n"),
        (std::vector<fs::path>{a, bc}));
}

} // namespace
} // namespace nuvro
