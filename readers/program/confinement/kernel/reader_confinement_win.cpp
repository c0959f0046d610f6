#include "reader_confinement.h"

namespace nuvro {

// On Windows the launcher puts each reader in a job object (reader_process_win.cpp), which bounds
// its memory; nothing more is set here. What Windows could add: the job could allow one active
// process (JOB_OBJECT_LIMIT_ACTIVE_PROCESS), so that the reader starts no program, and the reader
// could run with a restricted token at low integrity (CreateRestrictedToken, then a low
// mandatory label), which keeps it from writing anything of the user's; neither keeps it from
// reading what the user may read, which only an AppContainer does, and an AppContainer would
// need the data folder, the engine's folder and the loopback connection granted to it one by one.
std::string ConfineReader(const TReaderAllowance&) {
    return {};
}

} // namespace nuvro
