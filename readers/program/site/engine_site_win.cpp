#include "engine_site.h"

namespace nuvro {

// Nothing of the site's configuration decides anything for a Windows reader: it keeps the
// engine's usual lock folder (engine_lock_folder_win.cpp) and is not confined by the rules the
// site's configuration feeds (reader_confinement_win.cpp).
TEngineSite ReadEngineSite() {
    return {};
}

} // namespace nuvro
