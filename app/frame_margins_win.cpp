#include "frame_margins.h"

#include <QWidget>
#include <QWindow>

namespace nuvro {

// Windows draws the frame itself, from the window's style, and Qt knows it from the moment the
// window is created.
QMargins FrameMarginsBeforeShow(QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

} // namespace nuvro
