#include "termination_requests.h"

namespace nuvro {

// A windowed Windows program is asked to end through its windows (WM_CLOSE, the end of the
// session), which the toolkit delivers as for any close; there is nothing more to take here.
struct TTerminationRequests::TState {};

TTerminationRequests::TTerminationRequests() : state_(std::make_unique<TState>()) {}

TTerminationRequests::~TTerminationRequests() = default;

void TTerminationRequests::Watch(std::function<void()>) {}

} // namespace nuvro
