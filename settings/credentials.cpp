#include "credentials.h"

#include "ini_settings.h"
#include "settings_file.h"
#include "settings_store.h"

#include <stdexcept>

namespace nuvro {

namespace {

constexpr const char* UserNameKey = "DatabaseUserName";
constexpr const char* PasswordKey = "DatabasePassword";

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
    TIniSettings settings;
    if (const auto contents = ReadSettingsFile(path)) {
        settings = TIniSettings::Parse(contents->Text);
    }
    if (userName) {
        settings.SetValue(GeneralSection, UserNameKey, *userName);
    }
    settings.SetValue(GeneralSection, PasswordKey, ProtectPassword(password));
    WriteProtectedSettingsFile(path, settings.Text(), group);
}

} // namespace nuvro
