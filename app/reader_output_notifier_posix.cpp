/*
 * Calls onReady from the event loop while the descriptor has data to read or is at its end, until
 * Stop disables the notifier.
 */
#include "reader_output_notifier.h"

#include <QSocketNotifier>

namespace nuvro {

struct TReaderOutputNotifier::TState {
    explicit TState(std::intptr_t handle)
        : Notifier(static_cast<qintptr>(handle), QSocketNotifier::Read) {}
    QSocketNotifier Notifier;
};

TReaderOutputNotifier::TReaderOutputNotifier(std::intptr_t handle, std::function<void()> onReady)
    : state_(std::make_unique<TState>(handle)) {
    QObject::connect(&state_->Notifier, &QSocketNotifier::activated,
                     [onReady = std::move(onReady)] { onReady(); });
}

TReaderOutputNotifier::~TReaderOutputNotifier() = default;

// Disables without destroying, since TScanEvents::Step may get here from this notifier's own
// activation.
void TReaderOutputNotifier::Stop() {
    state_->Notifier.setEnabled(false);
}

} // namespace nuvro
