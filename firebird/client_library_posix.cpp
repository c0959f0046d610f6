/*
 * Names the client library file that TClientLibrary loads by default on POSIX.
 */
#include "client_library.h"

namespace nuvro {

const char* const DefaultClientLibraryFileName = "libfbclient.so.2";

} // namespace nuvro
