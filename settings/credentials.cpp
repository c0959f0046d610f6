/*
 * Merges the database account from several settings files, and writes it into one. Loading goes
 * through the files in order and replaces each value separately, so the name may come from one
 * file and the password from another. Writing checks the values, changes the parsed settings in
 * memory and hands over the whole text last, so that the refusals made here leave the file as it
 * was.
 */
#include "credentials.h"

#include "ini_settings.h"
#include "settings_file.h"
#include "settings_store.h"

#include <algorithm>
#include <stdexcept>

namespace nuvro {

namespace {

constexpr const char* UserNameKey = "DatabaseUserName";
constexpr const char* PasswordKey = "DatabasePassword";

// A line break would end the value and start a line of its own in the file; no control
// character belongs in an account's name or password.
bool HoldsControlCharacter(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // characters without this cast.
        const auto code = static_cast<unsigned char>(c);
        return code < 0x20 || code == 0x7F;
    });
}

void CheckWritable(const std::string& value, const std::string& what) {
    if (HoldsControlCharacter(value)) {
        throw std::runtime_error("The database " + what +
                                 " holds a control character; nothing was written");
    }
    // Counts bytes, not characters: an accented letter in UTF-8 takes two or more.
    if (value.size() > MaxCredentialBytes) {
        throw std::runtime_error("The database " + what + " is too long (at most " +
                                 std::to_string(MaxCredentialBytes) +
                                 " bytes); nothing was written");
    }
}

} // namespace

TCredentials LoadCredentialsSettingsFrom(const std::vector<std::string>& files) {
    TCredentials credentials;
    for (const std::string& file : files) {
        const auto contents = ReadSettingsFile(file);
        if (!contents) {
            continue;
        }
        const TIniSettings settings = TIniSettings::Parse(contents->Text);
        if (const auto userName = settings.Value(GeneralSection, UserNameKey)) {
            credentials.DatabaseUserName = *userName;
        }
        if (const auto password = settings.Value(GeneralSection, PasswordKey)) {
            // Access matters only for a file that holds a password; one with just a user name is
            // read whatever its permissions. The refusal ends the whole load, even if a later file
            // would override this password.
            if (contents->OthersMayAccess) {
                throw std::runtime_error(
                    "The settings file " + file +
                    " holds the database password but other users may read or write it; "
                    "remove their permissions (chmod o-rwx " +
                    file + ")");
            }
            credentials.DatabasePassword = UnprotectPassword(*password, file);
        }
    }
    return credentials;
}

TCredentials LoadCredentialsSettings() {
    return LoadCredentialsSettingsFrom(CredentialsSettingsFiles());
}

void WriteCredentialsSettings(const std::string& path, const std::optional<std::string>& userName,
                              const std::string& password, const std::string& group) {
    if (userName) {
        CheckWritable(*userName, "user name");
    }
    CheckWritable(password, "password");
    TIniSettings settings;
    // A missing file starts from empty settings.
    if (const auto contents = ReadSettingsFile(path)) {
        settings = TIniSettings::Parse(contents->Text);
    }
    // Without a user name, the one already in the file stays.
    if (userName) {
        settings.SetValue(GeneralSection, UserNameKey, *userName);
    }
    settings.SetValue(GeneralSection, PasswordKey, ProtectPassword(password));
    const std::string text = settings.Text();
    // Measured on the final text, since quoting, protection and the kept settings all add to its
    // size.
    if (text.size() > MaxSettingsFileBytes) {
        throw std::runtime_error("The settings file " + path + " would be larger than " +
                                 std::to_string(MaxSettingsFileMiB) + " MiB; nothing was written");
    }
    WriteProtectedSettingsFile(path, text, group);
}

} // namespace nuvro
