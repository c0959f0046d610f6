/*
 * Names the client library file that TClientLibrary loads by default on Windows.
 */
#include "client_library.h"

namespace nuvro {

const char* const DefaultClientLibraryFileName = "fbclient.dll";

} // namespace nuvro
