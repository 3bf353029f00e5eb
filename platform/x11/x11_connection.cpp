#include "platform/x11/x11_connection.h"

#include <sys/socket.h>

#include <xcb/shm.h>

#include "platform/desktop/ending.h"
#include "platform/desktop/printable.h"
#include "platform/x11/x11_connect.h"

namespace tobik::platform {

namespace {

constexpr const char* noDisplay = "no display to show the window on (DISPLAY is not set)";

// File descriptors travel only over a local socket; sent over TCP they
// would break the connection.
bool localSocket(int fd) {
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 &&
           address.ss_family == AF_UNIX;
}

} // namespace

X11Connection::X11Connection() {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        throw StartFailure(noDisplay);
    }
    m_name = printable(display);
    int screenNumber = 0;
    m_conn = connectToDisplay(m_name, screenNumber);
    xcb_prefetch_maximum_request_length(m_conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber && it.rem > 1; ++i) {
        xcb_screen_next(&it);
    }
    m_screen = it.data;
}

X11Connection::~X11Connection() {
    if (m_conn) {
        xcb_disconnect(m_conn);
    }
}

void X11Connection::useScreenOf(xcb_window_t root) {
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn)); it.rem; xcb_screen_next(&it)) {
        if (it.data->root == root) {
            m_screen = it.data;
        }
    }
}

std::size_t X11Connection::maxRequestBytes() const {
    return static_cast<std::size_t>(xcb_get_maximum_request_length(m_conn)) * 4;
}

X11SharedMemory X11Connection::sharedMemory() const {
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_conn, &xcb_shm_id);
    if (!shm || !shm->present) {
        return X11SharedMemory::None;
    }
    XcbReply version(xcb_shm_query_version_reply(m_conn, xcb_shm_query_version(m_conn), nullptr));
    if (!version) {
        return X11SharedMemory::None;
    }
    const bool fds = version->major_version > 1 || version->minor_version >= 2;
    return fds && localSocket(xcb_get_file_descriptor(m_conn)) ? X11SharedMemory::Fds
                                                               : X11SharedMemory::Segments;
}

void X11Connection::check(xcb_void_cookie_t cookie, const std::string& what) const {
    if (XcbReply error{xcb_request_check(m_conn, cookie)}) {
        throw StartFailure("cannot " + what + " on display " + m_name + " (X error " +
                           std::to_string(error->error_code) + ")");
    }
}

void X11Connection::lost() const {
    failProgram("lost the connection to the display " + m_name);
}

} // namespace tobik::platform
