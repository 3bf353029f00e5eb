#include "platform/x11/x11_canvas.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include <xcb/shm.h>

#include "platform/desktop/ending.h"
#include "platform/desktop/memory.h"

namespace tobik::platform {

namespace {

std::uint16_t u16(int v) {
    return static_cast<std::uint16_t>(v);
}
std::int16_t i16(int v) {
    return static_cast<std::int16_t>(v);
}

} // namespace

X11Canvas::X11Canvas(const X11Connection& connection, const X11Visual& visual, xcb_window_t window)
    : m_conn(connection.get()), m_visual(visual), m_window(window),
      m_sharing(connection.sharedMemory()), m_maxRequestBytes(connection.maxRequestBytes()) {
    m_gc = xcb_generate_id(m_conn);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(m_conn, m_gc, m_window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
}

X11Canvas::~X11Canvas() {
    release();
}

// The surface in the server's ZPixmap layout: rows padded to its scanline
// pad, so that rectangles go out as they lie in memory.
void X11Canvas::resize(int w, int h) {
    release();
    w = std::max(w, 1);
    h = std::max(h, 1);
    const std::size_t bytes = canvasBytes(w, h, m_visual.bitsPerPixel, m_visual.scanlinePad);
    const int pitch = rowBytes(w, m_visual.bitsPerPixel, m_visual.scanlinePad);
    void* pixels = nullptr;
    if (share(bytes) && !m_visual.packer) {
        pixels = m_shared.address; // new shared memory reads as zeros: black
    }
    if (!pixels) {
        m_pixels.assign(bytes, 0);
        pixels = m_pixels.data();
    }
    if (!m_shared.address) {
        // Room for one request's worth of rows to copy a rectangle out into.
        const std::size_t room = m_maxRequestBytes > 64 ? m_maxRequestBytes - 64 : 0;
        m_scratch.resize(std::max(std::min(bytes, room), static_cast<std::size_t>(pitch)));
    }
    m_surface = Surface::over(pixels, w, h, pitch, m_visual.format);
    if (!m_surface) {
        throw StartFailure("cannot make a drawing surface of " + std::to_string(w) + "x" +
                           std::to_string(h));
    }
}

// Shared memory the server has attached, or false (and no more tries) when
// it cannot: a server on another machine, or no memory left to map.
bool X11Canvas::share(std::size_t bytes) {
    const bool shared = (m_sharing == X11SharedMemory::Fds && shareFd(bytes)) ||
                        (m_sharing == X11SharedMemory::Segments && shareSegment(bytes));
    if (!shared) {
        m_sharing = X11SharedMemory::None;
    }
    return shared;
}

// A memfd dies with the last process that has it open or mapped: nothing
// can outlive tobik, whenever it is killed.
bool X11Canvas::shareFd(std::size_t bytes) {
    const int fd = memfd_create("tobik-canvas", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    void* address = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(bytes)) == 0) {
        address = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (address == MAP_FAILED) {
        close(fd);
        return false;
    }
    const std::uint32_t segment = xcb_generate_id(m_conn);
    // xcb closes the fd once it is sent.
    if (XcbReply error{
            xcb_request_check(m_conn, xcb_shm_attach_fd_checked(m_conn, segment, fd, 0))}) {
        munmap(address, bytes);
        return false;
    }
    m_shared = {segment, address, bytes, true};
    return true;
}

// A SysV segment is marked for removal as soon as tobik has attached it,
// before the server does (Linux lets a marked segment be attached while
// anyone still has it attached), so that no kill leaves one behind; it is
// freed when both sides have detached.
bool X11Canvas::shareSegment(std::size_t bytes) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void* address = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) {
        return false;
    }
    const std::uint32_t segment = xcb_generate_id(m_conn);
    if (XcbReply error{xcb_request_check(
            m_conn, xcb_shm_attach_checked(m_conn, segment, static_cast<std::uint32_t>(id), 0))}) {
        shmdt(address);
        return false;
    }
    m_shared = {segment, address, bytes, false};
    return true;
}

void X11Canvas::release() {
    m_surface = {};
    std::vector<std::uint8_t>().swap(m_pixels); // freed before a larger one is asked for
    if (m_shared.segment) {
        xcb_shm_detach(m_conn, m_shared.segment);
    }
    if (m_shared.address) {
        if (m_shared.mapped) {
            munmap(m_shared.address, m_shared.bytes);
        } else {
            shmdt(m_shared.address);
        }
    }
    m_shared = {};
}

// The GC's foreground is 0, black in every TrueColor visual.
void X11Canvas::clear() {
    const xcb_rectangle_t all{0, 0, UINT16_MAX, UINT16_MAX};
    xcb_poly_fill_rectangle(m_conn, m_window, m_gc, 1, &all);
}

void X11Canvas::populate() {
    if (!m_shared.address) {
        return;
    }
    backPages(m_shared.address, m_shared.bytes);
    // The server's mapping takes its faults where it first reads: a put of
    // one pixel every 4 KB into a scratch pixmap makes it read every page
    // now, not tick by tick wherever the scene first moves.
    const Surface& s = m_surface;
    const int step = std::max(1, 4096 * 8 / m_visual.bitsPerPixel);
    const int columns = (s.width() + step - 1) / step;
    const xcb_pixmap_t scratch = xcb_generate_id(m_conn);
    xcb_create_pixmap(m_conn, static_cast<std::uint8_t>(m_visual.depth), scratch, m_window,
                      u16(columns), u16(s.height()));
    for (int c = 0; c < columns; ++c) {
        xcb_shm_put_image(m_conn, scratch, m_gc, u16(s.width()), u16(s.height()), u16(c * step), 0,
                          1, u16(s.height()), i16(c), 0, static_cast<std::uint8_t>(m_visual.depth),
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, m_shared.segment, 0);
    }
    xcb_free_pixmap(m_conn, scratch);
}

unsigned X11Canvas::put(const PixelRect& rect) {
    const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
    const int x1 = std::min(rect.x + rect.w, m_surface.width());
    const int y1 = std::min(rect.y + rect.h, m_surface.height());
    if (x1 <= x0 || y1 <= y0) {
        return 0;
    }
    if (m_shared.segment) {
        return putShared(x0, y0, x1, y1);
    }
    return putRows(m_conn, m_window, m_gc, m_visual, m_maxRequestBytes, m_surface, x0, y0, x1, y1,
                   x0, y0, m_scratch);
}

// No completion event is asked for: it would wake the loop a second time
// each tick, and the server has read the memory long before the next tick
// draws into it.
unsigned X11Canvas::putShared(int x0, int y0, int x1, int y1) {
    const Surface& s = m_surface;
    if (m_visual.packer) {
        const std::uint8_t* from = s.pixels();
        auto* to = static_cast<std::uint8_t*>(m_shared.address);
        for (int y = y0; y < y1; ++y) {
            const std::size_t row =
                static_cast<std::size_t>(s.stride()) * static_cast<std::size_t>(y);
            m_visual.packer->packRow(reinterpret_cast<const std::uint32_t*>(from + row) + x0,
                                     reinterpret_cast<std::uint32_t*>(to + row) + x0, x1 - x0);
        }
    }
    return xcb_shm_put_image(m_conn, m_window, m_gc, u16(s.width()), u16(s.height()), u16(x0),
                             u16(y0), u16(x1 - x0), u16(y1 - y0), i16(x0), i16(y0),
                             static_cast<std::uint8_t>(m_visual.depth), XCB_IMAGE_FORMAT_Z_PIXMAP,
                             0, m_shared.segment, 0)
        .sequence;
}

unsigned putRows(xcb_connection_t* conn, xcb_drawable_t drawable, xcb_gcontext_t gc,
                 const X11Visual& visual, std::size_t maxRequestBytes, const Surface& from, int x0,
                 int y0, int x1, int y1, int toX, int toY, std::vector<std::uint8_t>& scratch) {
    const int bytesPerPixel = visual.bitsPerPixel / 8;
    const auto rowOut =
        static_cast<std::size_t>(rowBytes(x1 - x0, visual.bitsPerPixel, visual.scanlinePad));
    const std::size_t room = maxRequestBytes > 64 ? maxRequestBytes - 64 : 0;
    // Whole rows laid out as the server wants them (an image of the
    // visual's own format) go out from where they lie, with no copy.
    const bool asTheyLie =
        !visual.packer && x0 == 0 && static_cast<std::size_t>(from.stride()) == rowOut;
    if (!asTheyLie) {
        const std::size_t wanted =
            std::max(rowOut, std::min(rowOut * static_cast<std::size_t>(y1 - y0), room));
        if (scratch.size() < wanted) {
            scratch.resize(wanted);
        }
    }
    const std::size_t held = asTheyLie ? room : scratch.size();
    const int rowsPerPut = static_cast<int>(std::max<std::size_t>(1, held / rowOut));
    unsigned first = 0;
    for (int y = y0; y < y1; y += rowsPerPut) {
        const int rows = std::min(rowsPerPut, y1 - y);
        for (int i = 0; !asTheyLie && i < rows; ++i) {
            std::uint8_t* to = scratch.data() + rowOut * static_cast<std::size_t>(i);
            const std::uint8_t* row = from.row(y + i) + x0 * bytesPerPixel;
            if (visual.packer) {
                visual.packer->packRow(reinterpret_cast<const std::uint32_t*>(row),
                                       reinterpret_cast<std::uint32_t*>(to), x1 - x0);
            } else {
                std::memcpy(to, row, static_cast<std::size_t>((x1 - x0) * bytesPerPixel));
            }
        }
        const unsigned sent =
            xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, u16(x1 - x0), u16(rows),
                          i16(toX), i16(toY + (y - y0)), 0, static_cast<std::uint8_t>(visual.depth),
                          static_cast<std::uint32_t>(rowOut * static_cast<std::size_t>(rows)),
                          asTheyLie ? from.row(y) : scratch.data())
                .sequence;
        first = first ? first : sent;
    }
    return first;
}

} // namespace tobik::platform
