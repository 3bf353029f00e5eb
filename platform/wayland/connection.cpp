#include "platform/wayland/connection.h"

#include <poll.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/desktop/ending.h"
#include "platform/desktop/loop.h"

namespace tobik::platform {

namespace {

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

void quiet(const char*, va_list) {
}

} // namespace

wl_display* WaylandConnection::connect() {
    if (!isSet("WAYLAND_DISPLAY") && !isSet("WAYLAND_SOCKET")) {
        return nullptr;
    }
    // libwayland prints its own lines (XDG_RUNTIME_DIR unset, a protocol
    // error); tobik says what went wrong in one line of its own.
    wl_log_set_handler_client(quiet);
    return wl_display_connect(nullptr);
}

WaylandConnection::WaylandConnection(wl_display* display) : m_display(display) {
    wl_log_set_handler_client(quiet);
}

bool WaylandConnection::roundtrip(int timeoutMs) {
    bool done = false;
    static const wl_callback_listener doneListener = {
        [](void* data, wl_callback* cb, std::uint32_t) {
            *static_cast<bool*>(data) = true;
            wl_callback_destroy(cb);
        }};
    wl_callback* cb = wl_display_sync(display());
    wl_callback_add_listener(cb, &doneListener, &done);
    const auto fail = [&] {
        if (!done) {
            wl_callback_destroy(cb);
        }
        return false;
    };
    const std::int64_t until = EventLoop::nowMs() + timeoutMs;
    while (!done) {
        while (wl_display_prepare_read(display()) != 0) {
            if (wl_display_dispatch_pending(display()) < 0) {
                return fail();
            }
        }
        if (done) {
            wl_display_cancel_read(display());
            break;
        }
        wl_display_flush(display());
        const std::int64_t left = until - EventLoop::nowMs();
        pollfd fd{wl_display_get_fd(display()), POLLIN, 0};
        const int n = left <= 0 ? 0 : poll(&fd, 1, static_cast<int>(left));
        if (n <= 0) {
            wl_display_cancel_read(display());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return fail();
        }
        if (wl_display_read_events(display()) < 0 || wl_display_dispatch_pending(display()) < 0) {
            return fail();
        }
    }
    return true;
}

// Dispatching runs no read, so once the queue is empty and the burst's
// work done, prepare_read succeeds: nothing is left in the queue to wait.
void WaylandConnection::drain(const std::function<void()>& afterBurst) {
    do {
        if (wl_display_dispatch_pending(display()) < 0) {
            lost();
        }
        afterBurst();
    } while (wl_display_prepare_read(display()) != 0);
}

bool WaylandConnection::nothingWaits() {
    if (wl_display_prepare_read(display()) != 0) {
        return false; // read, not yet dispatched
    }
    wl_display_cancel_read(display());
    pollfd pfd{fd(), POLLIN, 0};
    return poll(&pfd, 1, 0) == 0;
}

bool WaylandConnection::flush() {
    if (wl_display_flush(display()) >= 0) {
        return true;
    }
    if (errno == EAGAIN) {
        return false; // the socket is full: the rest goes once it takes more
    }
    lost();
}

void WaylandConnection::read(bool readable) {
    if (!readable) {
        wl_display_cancel_read(display());
    } else if (wl_display_read_events(display()) < 0) {
        lost();
    }
}

void WaylandConnection::lost() {
    // A request the compositor refused ends the connection too; say which.
    std::uint32_t id = 0;
    const wl_interface* iface = nullptr;
    if (wl_display_get_error(display()) == EPROTO) {
        const std::uint32_t code = wl_display_get_protocol_error(display(), &iface, &id);
        failProgram("the Wayland compositor refused a request (error " + std::to_string(code) +
                    " on " + (iface ? iface->name : "the display") + ")");
    }
    failProgram("the Wayland compositor went away");
}

} // namespace tobik::platform
