// The database password on Windows: stored protected for the machine, never in the clear.
#include "credentials.h"
#include "files.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

using nuvro::test::ReadFile;
using nuvro::test::WriteFile;

// Saves a password through WriteCredentialsSettings and checks that the file does not show it
// although loading gives it back. A second test writes a plain password directly and expects the
// loader to refuse it.
class ProtectedPassword : public testing::Test {
protected:
    nuvro::test::TTemporaryFolder folder_;
};

TEST_F(ProtectedPassword, IsStoredProtectedForTheMachineAndReadBack) {
    const std::string settings = folder_.WithSeparator() + "Nuvro.ini";
    const std::string password = "segredoxy";
    nuvro::WriteCredentialsSettings(settings, std::string("operador"), password, "");

    const std::string text = ReadFile(settings);
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    // The user name stays readable, which also shows that the search for the password ran on real
    // text, not an empty file.
    EXPECT_NE(text.find("operador"), std::string::npos) << text;

    const nuvro::TCredentials read = nuvro::LoadCredentialsSettingsFrom({settings});
    EXPECT_EQ(read.DatabaseUserName, "operador");
    EXPECT_EQ(read.DatabasePassword, password);
}

TEST_F(ProtectedPassword, WrittenInTheClearIsRefusedWithoutShowingIt) {
    const std::string settings = folder_.WithSeparator() + "Nuvro.ini";
    WriteFile(settings, "DatabasePassword=segredoxy\r\n");
    try {
        nuvro::LoadCredentialsSettingsFrom({settings});
        // FAIL records a failure and returns without throwing, so the handler below cannot swallow
        // it.
        FAIL() << "a clear password was taken";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.find("segredoxy"), std::string::npos) << message;
        EXPECT_NE(message.find(settings), std::string::npos) << message;
    }
}

} // namespace
