#include "sql_connection.h"

#include "ascii_case.h"
#include "character_sets.h"
#include "database_error.h"
#include "server_path.h"
#include "sql_link.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace nuvro {

namespace {

std::string TrimControlAndBlank(const std::string& text) {
    const auto keep = [](char c) { return static_cast<unsigned char>(c) > 32; };
    const auto first = std::find_if(text.begin(), text.end(), keep);
    const auto last = std::find_if(text.rbegin(), text.rend(), keep).base();
    return first < last ? std::string(first, last) : std::string();
}

// The database parameter block; it holds the password, so it is wiped when it goes.
class TParameterBlock {
public:
    TParameterBlock() { bytes_.push_back(isc_dpb_version1); }
    ~TParameterBlock() {
        volatile char* data = bytes_.data();
        for (std::size_t i = 0; i < bytes_.size(); ++i) {
            data[i] = 0;
        }
    }
    TParameterBlock(const TParameterBlock&) = delete;
    TParameterBlock& operator=(const TParameterBlock&) = delete;

    void AddText(char tag, const std::string& value, const char* what) {
        if (value.size() > UCHAR_MAX) {
            throw EDatabaseError(std::string("The database ") + what + " is too long");
        }
        bytes_.push_back(tag);
        bytes_.push_back(static_cast<char>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
    }
    void AddByte(char tag, unsigned char value) {
        bytes_.push_back(tag);
        bytes_.push_back(1);
        bytes_.push_back(static_cast<char>(value));
    }
    const char* Data() const { return bytes_.data(); }
    short Length() const { return static_cast<short>(bytes_.size()); }

private:
    std::vector<char> bytes_;
};

} // namespace

void TConnectionParams::SetValue(const std::string& name, const std::string& value) {
    const auto line = std::find_if(lines_.begin(), lines_.end(), [&](const auto& entry) {
        return EqualIgnoringAsciiCase(entry.first, name);
    });
    if (value.empty()) {
        if (line != lines_.end()) {
            lines_.erase(line);
        }
    } else if (line != lines_.end()) {
        *line = {name, value};
    } else {
        lines_.emplace_back(name, value);
    }
}

std::string TConnectionParams::Value(const std::string& name) const {
    const auto line = std::find_if(lines_.begin(), lines_.end(), [&](const auto& entry) {
        return EqualIgnoringAsciiCase(entry.first, name);
    });
    return line != lines_.end() ? line->second : std::string();
}

std::vector<std::string> TConnectionParams::Lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : lines_) {
        lines.push_back(name + "=" + value);
    }
    return lines;
}

TSQLConnection::TSQLConnection(TClientLibrary& client) : client_(client) {}

TSQLConnection::~TSQLConnection() = default;

void TSQLConnection::Open() {
    if (Connected()) {
        return;
    }
    if (Params.Value("Database").empty()) {
        throw EDatabaseError("Missing Database property");
    }
    const std::string localPath = TrimControlAndBlank(Params.Value("Database"));
    // Every database here is a local file. A name that the client would read as "server:path"
    // must not make it reach out over the network, and it cannot be made to read it as a
    // file, so such a file is refused before the client is even loaded.
    if (ClientTakesForServerPath(localPath)) {
        throw EDatabaseError("Cannot open the database file " + localPath +
                             " as a local file: the Firebird client takes the text before \":\" "
                             "for the name of a server");
    }
    const TFirebirdApi& api = client_.Api();

    const std::string path = ClientFileName(localPath);
    if (path.size() > SHRT_MAX) {
        throw EDatabaseError("The database path is too long");
    }
    TParameterBlock parameters;
    // Both always go in, empty or not: for a value left out, the client would take the one of
    // ISC_USER or ISC_PASSWORD in the environment, and the settings alone decide these.
    parameters.AddText(isc_dpb_user_name, Params.Value("USER_NAME"), "user name");
    parameters.AddText(isc_dpb_password, Params.Value("PASSWORD"), "password");
    const std::string dialect = Params.Value("SQLDialect");
    if (!dialect.empty()) {
        parameters.AddByte(isc_dpb_sql_dialect,
                           static_cast<unsigned char>(std::strtol(dialect.c_str(), nullptr, 10)));
    }

    ISC_STATUS_ARRAY status{};
    isc_db_handle handle = 0;
    api.attach_database(status, static_cast<short>(path.size()), path.c_str(), &handle,
                        parameters.Length(), parameters.Data());
    api.Check(status);
    link_ = std::make_unique<TLink>(api, handle);
}

} // namespace nuvro
