#include "frame_margins.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace nuvro {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeReply>;

// How long a window manager that says it answers frame extent requests gets to answer; one
// that does not answer only delays the first show by this much.
constexpr std::chrono::milliseconds AnswerTimeout{500};

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The 32-bit values of a window's property, empty when it is missing or of another kind.
std::vector<std::uint32_t> Property(xcb_connection_t* connection, xcb_window_t window,
                                    xcb_atom_t property, xcb_atom_t type) {
    constexpr std::uint32_t MaxValues = 4096;
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, MaxValues);
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32 || reply->type != type) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

xcb_window_t RootOf(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Asks the window manager, as the EWMH lets a client do before it maps a window, which frame
// it will give the window, and waits for the answer in _NET_FRAME_EXTENTS. Without a window
// manager, or with one that does not offer this, there is no answer.
std::optional<QMargins> AskTheWindowManager(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_window_t root = RootOf(connection, window);
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    if (root == XCB_WINDOW_NONE || supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE ||
        extents == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const std::vector<std::uint32_t> offered = Property(connection, root, supported, XCB_ATOM_ATOM);
    if (std::find(offered.begin(), offered.end(), request) == offered.end()) {
        return std::nullopt;
    }

    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);

    // The answer arrives as a property change, and Qt's own thread reads the events; asking
    // for the property until it is there keeps this to one place.
    const auto deadline = std::chrono::steady_clock::now() + AnswerTimeout;
    do {
        const std::vector<std::uint32_t> frame =
            Property(connection, window, extents, XCB_ATOM_CARDINAL);
        if (frame.size() == 4) { // left, right, top, bottom
            return QMargins(static_cast<int>(frame[0]), static_cast<int>(frame[2]),
                            static_cast<int>(frame[1]), static_cast<int>(frame[3]));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

} // namespace

QMargins FrameMarginsBeforeShow(QWidget& window) {
    // On X11 the frame is the window manager's, and Qt learns it only once the window is mapped.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection != nullptr) {
        const auto frame =
            AskTheWindowManager(connection, static_cast<xcb_window_t>(window.winId()));
        if (frame) {
            return *frame;
        }
    }
    const QWindow* handle = window.windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

} // namespace nuvro
