/*
 * Calls onReady from the event loop when the Windows event object given as handle is signalled,
 * until Stop disables the notifier.
 */
#include "reader_output_notifier.h"

#include <QWinEventNotifier>

namespace nuvro {

struct TReaderOutputNotifier::TState {
    explicit TState(std::intptr_t handle) : Notifier(reinterpret_cast<Qt::HANDLE>(handle)) {}
    // Does not close the handle, which must stay open while it is watched.
    QWinEventNotifier Notifier;
};

TReaderOutputNotifier::TReaderOutputNotifier(std::intptr_t handle, std::function<void()> onReady)
    : state_(std::make_unique<TState>(handle)) {
    QObject::connect(&state_->Notifier, &QWinEventNotifier::activated,
                     [onReady = std::move(onReady)] { onReady(); });
}

TReaderOutputNotifier::~TReaderOutputNotifier() = default;

void TReaderOutputNotifier::Stop() {
    state_->Notifier.setEnabled(false);
}

} // namespace nuvro
