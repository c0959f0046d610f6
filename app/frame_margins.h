#pragma once
// The frame that the window system will put around a top-level window, known before the
// window is first mapped, so that the window can be placed by its outer edge without moving
// it once it is visible.

#include <QMargins>

class QWidget;

namespace nuvro {

// The frame's width on each side of window, which is created but not yet visible.
QMargins FrameMarginsBeforeShow(QWidget& window);

} // namespace nuvro
