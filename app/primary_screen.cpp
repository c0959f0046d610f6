/*
 * Computes a centring position from the primary screen's full geometry, taskbar area included.
 */
#include "primary_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace nuvro {

std::optional<QPoint> CentredOnPrimaryScreen(QSize size) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QRect display = screen->geometry();
    // On a 1920-wide display starting at x 0, a 320-wide window gets x 800 and a 2000-wide one
    // gets 0.
    return display.topLeft() + QPoint(std::max(0, (display.width() - size.width()) / 2),
                                      std::max(0, (display.height() - size.height()) / 2));
}

} // namespace nuvro
