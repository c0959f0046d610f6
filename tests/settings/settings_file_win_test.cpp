// The size bound of a settings file on Windows: a file over 1 MiB is refused by name.
#include "credentials.h"
#include "error_message.h"
#include "files.h"
#include "settings_file.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Both sides of the limit are tried: a file of exactly MaxSettingsFileBytes must still be read,
// and one byte more must be refused.
TEST(SettingsFile, UpToOneMebibyteIsReadAndMoreIsRefused) {
    nuvro::test::TTemporaryFolder folder;
    const std::string settings = "[General]\r\nDatabaseUserName=loja\r\n";
    for (const std::size_t size : {nuvro::MaxSettingsFileBytes, nuvro::MaxSettingsFileBytes + 1}) {
        const std::string path = folder.WithSeparator() + "Nuvro.ini";
        // The settings text is 34 bytes and the semicolon and closing line end take 3, so size -
        // 37 filler characters give exactly size bytes. The filler is a comment line, which leaves
        // the user name as the only setting.
        nuvro::test::WriteFile(path, settings + ";" + std::string(size - settings.size() - 3, 'x') +
                                         "\r\n");
        if (size <= nuvro::MaxSettingsFileBytes) {
            EXPECT_EQ(nuvro::LoadCredentialsSettingsFrom({path}).DatabaseUserName, "loja");
        } else {
            EXPECT_EQ(nuvro::test::MessageOf<std::runtime_error>(
                          [&] { nuvro::LoadCredentialsSettingsFrom({path}); }),
                      "The settings file " + path + " is larger than 1 MiB");
        }
    }
}

} // namespace
