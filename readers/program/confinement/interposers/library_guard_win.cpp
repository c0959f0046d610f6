// Windows: nothing is guarded. The engine's plugin loader joins a name to its plugins folder
// there too and loads it with LoadLibraryEx, which takes "..\" as the path goes; a name such as
// "..\..\..\..\Nuvro\Dados\x" needs no link. Kernel32's LoadLibrary cannot be replaced for the
// engine's DLLs the way the program's dlopen replaces the C library's on Linux (the engine would
// need its import table patched); the reader's checks of the database header are what keeps a
// header's plugin name plain there.

#include "library_guard.h"

namespace nuvro {

std::string KeepLibrariesOutOf(const TReaderAllowance&) {
    return {};
}

} // namespace nuvro
