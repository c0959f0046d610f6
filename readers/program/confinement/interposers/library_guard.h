#pragma once
// The reader's guard on the shared libraries loaded into it: the Firebird client, the engine and
// its plugins load libraries by names that a company file can choose (a trigger's or function's
// engine, the header's encryption plugin), joined to the engine's plugins folder. On Linux the
// program exports its own dlopen (library_guard_posix.cpp), which loads a file only from the
// system's and the engine's library folders, judged on the file really opened.

#include "reader_allowance.h"

#include <string>

namespace nuvro {

// From now on no library loads from the data folder of allowance, even where that folder lies
// inside an allowed one. Called before the client library loads. Says what is not guarded (empty
// when nothing): on Linux, when the libraries would not reach the program's dlopen.
std::string KeepLibrariesOutOf(const TReaderAllowance& allowance);

} // namespace nuvro
