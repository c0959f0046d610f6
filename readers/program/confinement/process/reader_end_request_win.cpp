/*
 * Does nothing on request: EndRequested stays false, so reads go on.
 */
#include "reader_end_request.h"

namespace nuvro {

void HoldEndRequests() {}

void WatchForEndRequest() {}

bool EndRequested() {
    return false;
}

} // namespace nuvro
