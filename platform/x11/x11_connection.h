// The connection to the X server: the screen tobik draws on, what the
// server offers, and the checked requests and replies of the start.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdlib>
#include <string>

namespace tobik::platform {

// Owns a reply (or an error) xcb allocated with malloc.
template <typename T> struct XcbReply {
    T* p = nullptr;
    explicit XcbReply(T* reply) : p(reply) {}
    ~XcbReply() { std::free(p); }
    XcbReply(const XcbReply&) = delete;
    XcbReply& operator=(const XcbReply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// How the pixels can reach the server without going through the socket.
enum class X11SharedMemory {
    None,     // no MIT-SHM, or a server on another machine
    Segments, // SysV segments by id
    Fds,      // MIT-SHM 1.2: memory passed as a file descriptor
};

class X11Connection {
  public:
    // Connects to $DISPLAY (x11_connect.h); throws StartFailure naming it.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* get() const { return m_conn; }
    xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen->root; }
    // A host's window may be on another screen of the display.
    void useScreenOf(xcb_window_t root);
    // DISPLAY as messages show it (printable.h).
    const std::string& name() const { return m_name; }
    std::size_t maxRequestBytes() const;
    X11SharedMemory sharedMemory() const;

    // Throws StartFailure "cannot <what> on display N (X error E)" when the
    // request failed.
    void check(xcb_void_cookie_t cookie, const std::string& what) const;
    bool broken() const { return xcb_connection_has_error(m_conn) != 0; }
    [[noreturn]] void lost() const;

  private:
    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::string m_name;
};

} // namespace tobik::platform
