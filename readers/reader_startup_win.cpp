#include "reader_startup.h"

#include <windows.h>

namespace nuvro {

// The memory bound is the job object the launcher puts each reader in (reader_process_win.cpp).
void PrepareReaderProcess() {}

} // namespace nuvro
