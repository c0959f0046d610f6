#include "parameter_block.h"

#include "database_account.h"
#include "database_error.h"
#include "secret_text.h"

#include <climits>
#include <ibase.h>

namespace nuvro {

namespace {

// A text in the block has one byte for its length.
constexpr std::size_t MaxParameterTextBytes = UCHAR_MAX;
static_assert(MaxCredentialBytes == MaxParameterTextBytes,
              "the settings' limit on the account is the parameter block's");

} // namespace

TParameterBlock::TParameterBlock() {
    bytes_.push_back(isc_dpb_version1);
}

TParameterBlock::~TParameterBlock() {
    WipeBytes(bytes_.data(), bytes_.size());
}

void TParameterBlock::AddText(char tag, std::string_view value, const char* what) {
    if (value.size() > MaxParameterTextBytes) {
        throw EDatabaseError(std::string("The database ") + what + " is too long");
    }
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
}

void TParameterBlock::AddByte(char tag, unsigned char value) {
    bytes_.push_back(tag);
    bytes_.push_back(1);
    bytes_.push_back(static_cast<char>(value));
}

void TParameterBlock::AddFlag(char tag) {
    bytes_.push_back(tag);
    bytes_.push_back(0);
}

TParameterBlock AttachParameters(const std::string& userName, const std::string& password,
                                 std::string_view configuration) {
    TParameterBlock block;
    // Both always go in, empty or not: for a value left out, the client would take the one of
    // ISC_USER or ISC_PASSWORD in the environment, and the settings alone decide these.
    block.AddText(isc_dpb_user_name, userName, "user name");
    block.AddText(isc_dpb_password, password, "password");
    block.AddByte(isc_dpb_sql_dialect, SqlDialect);
    // Without it a Windows client reads the name in the ANSI code page, which cannot spell
    // every name a folder may hold.
    block.AddFlag(isc_dpb_utf8_filename);
    // The list reads a company row of files that nobody chose for it, and a database's own
    // triggers (on connect, on disconnect, on a transaction's start or end) could do anything
    // the account may: write a neighbouring company through EXECUTE STATEMENT ON EXTERNAL, start
    // a backup, reach another host. The engine allows this to SYSDBA and the database's owner
    // alone; for another account it refuses the attach (sql_connection.cpp says so).
    block.AddByte(isc_dpb_no_db_triggers, 1);
    // No garbage collection and no sweep: collecting an old record version evaluates the
    // expressions of the table's indexes, which may call the database's own functions, and an
    // attach to a file whose sweep interval has passed starts a sweep over every table. The
    // read transaction collects nothing anyway (it is read-only); this also keeps the attach
    // from starting the sweep. Any account may ask for it.
    block.AddByte(isc_dpb_no_garbage_collect, 1);
    if (!configuration.empty()) {
        block.AddText(isc_dpb_config, configuration, "configuration");
    }
    return block;
}

} // namespace nuvro
