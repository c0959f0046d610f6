#pragma once
// Placing a window in the middle of the primary display.

#include <QPoint>
#include <QSize>
#include <optional>

namespace nuvro {

// The top-left corner that centres a rectangle of size on the primary display, never left of
// or above the display's own corner; nullopt when there is no display.
std::optional<QPoint> CentredOnPrimaryScreen(QSize size);

} // namespace nuvro
