// Which file a library name leads to and whether a reader may load it: judged on the file's real
// path, whatever name, link or ".." led there, over real folders, links and a FIFO.

#include "files.h"
#include "library_judgement.h"
#include "temporary_folder.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace nuvro::test {
namespace {

namespace fs = std::filesystem;

// The real path of the C library this test runs with: a file of a system library folder.
fs::path SystemLibrary() {
    // No path is spelled out: dladdr finds the loaded object that holds dlerror's address, so the
    // test follows whichever C library the system really uses.
    Dl_info info{};
    // EXPECT, as ASSERT returns without a value and does not compile in a function that returns a
    // path. dladdr gives 0 on failure.
    EXPECT_NE(dladdr(reinterpret_cast<void*>(&dlerror), &info), 0);
    // The loader may have recorded a path that goes through links; the cases compare it with a
    // real path, so it is resolved here.
    return fs::canonical(info.dli_fname);
}

TEST(LibraryJudgement, OnlyRealFilesOfTheAllowedFoldersOutsideTheDataFolderLoad) {
    // engine/ stands for the engine's plugins folder, data/ for the data folder, which may lie
    // inside an allowed folder too (engine/data); outside/ is any other folder.
    const TTemporaryFolder root;
    // Resolved first, since the temporary folder may itself be reached through a link; every
    // expected path below is built on this one and must equal a real path.
    const fs::path base = fs::canonical(root.Path());
    const fs::path engine = base / "engine";
    const fs::path data = base / "data";
    const fs::path inner = engine / "data";
    const fs::path outside = base / "outside";
    const fs::path search = base / "search";
    for (const fs::path& folder : {engine, data, inner, outside, search}) {
        fs::create_directories(folder);
    }
    for (const fs::path& file :
         {engine / "libplugin.so", data / "libx.so", inner / "libx.so", outside / "liby.so"}) {
        // Plain text, not a loadable library: the judgement has to accept engine/libplugin.so by
        // its place and file type alone.
        WriteFile(file, "a library");
    }
    // A relative target is resolved from the link's own folder, so this leads to
    // engine/libplugin.so.
    fs::create_symlink("libplugin.so", engine / "libplugin.so.1");
    fs::create_symlink(data / "libx.so", engine / "liblink.so");
    fs::create_symlink(outside / "liby.so", engine / "libother.so");
    fs::create_symlink(engine / "libplugin.so", data / "libtoplugin.so");
    fs::create_symlink(data / "libx.so", search / "libplanted.so");
    // An allowed folder and a library's name leave only the file type to refuse it by. Opening a
    // FIFO to read normally waits for a writer, so a judgement that did so would hang here.
    ASSERT_EQ(mkfifo((engine / "libfifo.so").c_str(), 0600), 0);
    const fs::path system = SystemLibrary();

    std::vector<fs::path> allowed = SystemLibraryFolders();
    allowed.push_back(engine);
    // The inner data folder lies under the allowed engine folder, so its files show that the data
    // folder wins over an allowed one. The search folder comes before the system one and is not
    // allowed itself: libplanted.so is found there first, while the system library's bare name
    // falls through to the second.
    const TLibraryFolders folders =
        MakeLibraryFolders(allowed, {data, inner}, {search, system.parent_path()});
    // The refusal gives the name as asked and the real file. Its parent is the data folder only
    // because the test files lie directly in data or engine/data.
    const auto inData = [](const std::string& name, const fs::path& file) {
        return name + ": not loaded: " + file.string() + " is in the data folder " +
               file.parent_path().string();
    };
    const auto outsideAll = [](const std::string& name, const fs::path& file) {
        return name + ": not loaded: " + file.string() +
               " is outside the system's and the database engine's library folders";
    };
    // Follows the name directly, without "not loaded": a file that is not there reads like the
    // loader's own error.
    const std::string missing = ": cannot open shared object file: No such file or directory";

    const struct {
        const char* Case;
        std::string Name;
        // Expected for refused files too; empty only where no file is found.
        fs::path RealPath;
        // Empty means that the library may load.
        std::string Refusal;
        // Rows that are refused or find nothing leave it out, so they expect an empty path: a
        // refusal must not come with something to load.
        fs::path LoadPath = {};
    } cases[] = {
        {"a system library", system.string(), system, "", system},
        {"a plugin", (engine / "libplugin.so").string(), engine / "libplugin.so", "",
         engine / "libplugin.so"},
        {"a plugin by a name with \"..\"", (data / ".." / "engine" / "libplugin.so").string(),
         engine / "libplugin.so", "", engine / "libplugin.so"},
        {"a plugin through a link beside it, which keeps its name",
         (engine / "libplugin.so.1").string(), engine / "libplugin.so", "",
         engine / "libplugin.so.1"},
        {"a link in the data folder to a plugin, by the plugin's path",
         (data / "libtoplugin.so").string(), engine / "libplugin.so", "", engine / "libplugin.so"},
        {"a file of the data folder", (data / "libx.so").string(), data / "libx.so",
         inData((data / "libx.so").string(), data / "libx.so")},
        {"the plugins folder joined to \"..\" into the data folder",
         (engine / ".." / "data" / "libx.so").string(), data / "libx.so",
         inData((engine / ".." / "data" / "libx.so").string(), data / "libx.so")},
        {"a system folder joined to \"..\" into the data folder",
         "/usr/lib/../.." + (data / "libx.so").string(), data / "libx.so",
         inData("/usr/lib/../.." + (data / "libx.so").string(), data / "libx.so")},
        {"a link in the plugins folder into the data folder", (engine / "liblink.so").string(),
         data / "libx.so", inData((engine / "liblink.so").string(), data / "libx.so")},
        {"a data folder inside the plugins folder", (inner / "libx.so").string(), inner / "libx.so",
         inData((inner / "libx.so").string(), inner / "libx.so")},
        {"a link in the plugins folder to another folder", (engine / "libother.so").string(),
         outside / "liby.so", outsideAll((engine / "libother.so").string(), outside / "liby.so")},
        {"a file of another folder", (outside / "liby.so").string(), outside / "liby.so",
         outsideAll((outside / "liby.so").string(), outside / "liby.so")},
        {"a FIFO in the plugins folder", (engine / "libfifo.so").string(), engine / "libfifo.so",
         (engine / "libfifo.so").string() + ": not loaded: " + (engine / "libfifo.so").string() +
             " is not a regular file"},
        {"a folder", engine.string(), engine,
         engine.string() + ": not loaded: " + engine.string() + " is not a regular file"},
        {"a missing file",
         (engine / "libabsent.so").string(),
         {},
         (engine / "libabsent.so").string() + missing},
        {"a bare name found in a system folder", system.filename().string(), system, "", system},
        {"a bare name whose first match leads into the data folder", "libplanted.so",
         data / "libx.so", inData("libplanted.so", data / "libx.so")},
        {"a bare name found nowhere", "libabsent.so", {}, "libabsent.so" + missing},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the case's text tells which row
    // failed.
    for (const auto& c : cases) {
        const TLibraryJudgement judgement = JudgeLibrary(c.Name, folders);
        EXPECT_EQ(judgement.RealPath, c.RealPath) << c.Case;
        EXPECT_EQ(judgement.Refusal, c.Refusal) << c.Case;
        EXPECT_EQ(judgement.LoadPath, c.LoadPath) << c.Case;
    }
}

// "/" is never an allowed folder, so a client library at the top of the tree widens nothing;
// folders that do not exist are left out.
TEST(LibraryJudgement, TheRootAndMissingFoldersAllowNothing) {
    const TTemporaryFolder root;
    // The file exists, so its refusal below cannot come from a missing file.
    WriteFile(root.Path() / "liby.so", "a library");
    // "/tmp/../" is the root spelled another way: from /tmp, ".." leads to "/". If either spelling
    // were kept, liby.so would lie under an allowed folder.
    const TLibraryFolders folders =
        MakeLibraryFolders({"/", root.Path() / "absent", "/tmp/../"}, {}, {});
    EXPECT_TRUE(folders.Allowed.empty());
    EXPECT_FALSE(JudgeLibrary((root.Path() / "liby.so").string(), folders).Refusal.empty());
}

TEST(LibraryJudgement, TheEngineFoldersFollowTheClientLibraryOrFirebird) {
    using TFolders = std::vector<fs::path>;
    // With no second argument the engine's root is the parent of the client's folder:
    // /opt/firebird/lib gives /opt/firebird. The client's own folder comes first and the root's
    // lib second, hence the same path twice. Vectors are compared, so order and repeats count.
    EXPECT_EQ(EngineLibraryFolders("/opt/firebird/lib/libfbclient.so.3.0.11", ""),
              (TFolders{"/opt/firebird/lib", "/opt/firebird/lib", "/opt/firebird/plugins",
                        "/opt/firebird/intl", "/opt/firebird/UDF"}));
    // An absolute second argument replaces the root of the last four folders, while the client's
    // own folder stays first.
    EXPECT_EQ(EngineLibraryFolders("/opt/firebird/lib/libfbclient.so.3.0.11", "/srv/fb"),
              (TFolders{"/opt/firebird/lib", "/srv/fb/lib", "/srv/fb/plugins", "/srv/fb/intl",
                        "/srv/fb/UDF"}));
    // A relative FIREBIRD would depend on the current folder: the client's place decides.
    EXPECT_EQ(EngineLibraryFolders("/opt/firebird/lib/libfbclient.so.3.0.11", "fb"),
              EngineLibraryFolders("/opt/firebird/lib/libfbclient.so.3.0.11", ""));
}

} // namespace
} // namespace nuvro::test
