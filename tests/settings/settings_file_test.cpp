// What may stand where a settings file is expected: only a regular file (links followed) of at
// most 1 MiB is read; anything else is refused at once, by name, without blocking.

#include "credentials.h"
#include "error_message.h"
#include "settings_file.h"
#include "temporary_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace nuvro {
namespace {

namespace fs = std::filesystem;

constexpr const char* Settings = "[General]\nDatabaseUserName=loja\n";

// A settings file of exactly size bytes: the settings, then a comment that fills it up.
void WriteFileOfSize(const fs::path& path, std::size_t size) {
    std::string text = Settings;
    text += ';' + std::string(size - text.size() - 2, 'x') + '\n';
    std::ofstream(path, std::ios::binary) << text;
}

// Opening a FIFO's reading end waits for a writer: this one comes after a while, so that a
// reader that blocks ends the test with a failure instead of hanging it.
class TLateWriter {
public:
    explicit TLateWriter(fs::path fifo)
        : thread_([fifo] {
              std::this_thread::sleep_for(std::chrono::seconds(5));
              const int descriptor = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
              if (descriptor >= 0) {
                  close(descriptor);
              }
          }) {}
    ~TLateWriter() { thread_.detach(); }
    TLateWriter(const TLateWriter&) = delete;
    TLateWriter& operator=(const TLateWriter&) = delete;

private:
    std::thread thread_;
};

TEST(SettingsFile, OnlyARegularFileUpToOneMebibyteIsRead) {
    test::TTemporaryFolder folder;
    const struct {
        const char* Name;
        std::function<void(const fs::path&)> Make;
        const char* Refusal; // nullptr: read
    } cases[] = {
        {"fifo.ini", [](const fs::path& path) { mkfifo(path.c_str(), 0600); },
         "is not a regular file"},
        {"zero.ini", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         "is not a regular file"},
        {"folder.ini", [](const fs::path& path) { fs::create_directory(path); },
         "is not a regular file"},
        {"huge.ini",
         [](const fs::path& path) {
             std::ofstream(path) << Settings;
             fs::resize_file(path, 100 * 1024 * 1024);
         },
         "is larger than 1 MiB"},
        {"just-over.ini",
         [](const fs::path& path) { WriteFileOfSize(path, MaxSettingsFileBytes + 1); },
         "is larger than 1 MiB"},
        {"just-fits.ini", [](const fs::path& path) { WriteFileOfSize(path, MaxSettingsFileBytes); },
         nullptr},
        {"normal.ini", [](const fs::path& path) { std::ofstream(path) << Settings; }, nullptr},
        {"link.ini",
         [&](const fs::path& path) {
             std::ofstream(folder.Path() / "target") << Settings;
             fs::create_symlink(folder.Path() / "target", path);
         },
         nullptr},
    };
    for (const auto& item : cases) {
        const fs::path path = folder.Path() / item.Name;
        item.Make(path);
        const TLateWriter writer(path);
        if (item.Refusal != nullptr) {
            EXPECT_EQ(test::MessageOf<std::runtime_error>(
                          [&] { LoadCredentialsSettingsFrom({path.string()}); }),
                      "The settings file " + path.string() + " " + item.Refusal)
                << item.Name;
        } else {
            EXPECT_EQ(LoadCredentialsSettingsFrom({path.string()}).DatabaseUserName, "loja")
                << item.Name;
        }
    }
}

} // namespace
} // namespace nuvro
