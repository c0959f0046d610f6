#pragma once
// The reader program's steps on its own process around its reads (TReaderProcessSteps): at the
// first file, the site's engine is read, the engine's lock folder made, libraries kept out of the
// data folder, the process confined to what its reads need and the launcher's end request
// watched for; before each read, the guard on the engine's writes and the memory bound.

#include "company_file_read.h"
#include "engine_lock_folder.h"

#include <optional>
#include <string>

namespace nuvro {

// At the program's start, before anything is read from the launcher: the opener of what lies
// outside the confinement takes the launcher's requests and passes them on (write_guard.h).
void StartReaderOpener();

class TReaderProcessSetUp {
public:
    // The steps, which act through this object: it must outlive their last call.
    TReaderProcessSteps Steps();

private:
    void SetUp(const std::string& firstPath);

    // Made at the first read, before the client library loads (so that an error in making it
    // fails that read with its message), and removed after the engine is shut down, when this
    // object goes.
    std::optional<TEngineLockFolder> engineLocks_;
};

} // namespace nuvro
