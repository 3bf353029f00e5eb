#include "platform/x11/x11_visual.h"

#include <string>

#include "platform/desktop/ending.h"

namespace tobik::platform {

namespace {

const char* visualClassName(std::uint8_t c) {
    switch (c) {
    case XCB_VISUAL_CLASS_STATIC_GRAY:
        return "StaticGray";
    case XCB_VISUAL_CLASS_GRAY_SCALE:
        return "GrayScale";
    case XCB_VISUAL_CLASS_STATIC_COLOR:
        return "StaticColor";
    case XCB_VISUAL_CLASS_PSEUDO_COLOR:
        return "PseudoColor";
    case XCB_VISUAL_CLASS_TRUE_COLOR:
        return "TrueColor";
    default:
        return "DirectColor";
    }
}

const xcb_format_t* pixmapFormat(const xcb_setup_t* setup, int depth) {
    for (auto p = xcb_setup_pixmap_formats_iterator(setup); p.rem; xcb_format_next(&p)) {
        if (p.data->depth == depth) {
            return p.data;
        }
    }
    return nullptr;
}

VisualFormat describe(const xcb_setup_t* setup, const xcb_visualtype_t& v, int depth) {
    VisualFormat f;
    f.depth = depth;
    f.red = v.red_mask;
    f.green = v.green_mask;
    f.blue = v.blue_mask;
    f.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (const xcb_format_t* p = pixmapFormat(setup, depth)) {
        f.bitsPerPixel = p->bits_per_pixel;
    }
    return f;
}

// What tobik draws in for the visual; nothing when it cannot draw in it.
PixelFormat drawingFormat(const VisualFormat& described) {
    const PixelFormat format = pixelFormatFor(described);
    if (format == noFormat && WidePacker::forVisual(described)) {
        return PIXMAN_x8r8g8b8; // packed into the visual when sent
    }
    return format;
}

int rank(int depth) {
    return depth <= 24 ? depth : 24 - depth; // 24, 16, 15, then 30, 32
}

} // namespace

X11Visual chooseVisual(const X11Connection& connection, xcb_visualid_t wanted, int depth,
                       bool orBest) {
    const xcb_setup_t* setup = xcb_get_setup(connection.get());
    const xcb_visualtype_t* best = nullptr;
    int bestDepth = 0;
    std::uint8_t wantedClass = XCB_VISUAL_CLASS_TRUE_COLOR;
    bool exact = false;
    for (auto di = xcb_screen_allowed_depths_iterator(connection.screen()); di.rem && !exact;
         xcb_depth_next(&di)) {
        const int d = di.data->depth;
        for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem && !exact;
             xcb_visualtype_next(&vi)) {
            const xcb_visualtype_t& v = *vi.data;
            if (v.visual_id == wanted) {
                wantedClass = v._class;
            }
            if (v._class != XCB_VISUAL_CLASS_TRUE_COLOR ||
                drawingFormat(describe(setup, v, d)) == noFormat) {
                continue;
            }
            exact = v.visual_id == wanted;
            if (exact || (orBest && (!best || rank(d) > rank(bestDepth)))) {
                best = &v;
                bestDepth = d;
            }
        }
    }
    if (!best) {
        throw StartFailure("cannot draw on this display: its visual is depth " +
                           std::to_string(depth) + " " + visualClassName(wantedClass) +
                           " and it has no TrueColor visual of depth 15 to 32");
    }
    const VisualFormat described = describe(setup, *best, bestDepth);
    X11Visual chosen;
    chosen.id = best->visual_id;
    chosen.depth = bestDepth;
    chosen.format = drawingFormat(described);
    chosen.packer = WidePacker::forVisual(described);
    chosen.bitsPerPixel = bytesPerPixel(chosen.format) * 8;
    const xcb_format_t* p = pixmapFormat(setup, bestDepth);
    chosen.scanlinePad = p ? p->scanline_pad : 32;
    return chosen;
}

} // namespace tobik::platform
