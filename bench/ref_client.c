/* The cost floor for tobik's visible work on X11: a plain xcb client with
 * an override-redirect window over the screen that, at once and then every
 * 200 ms, moves an 83x133 picture and a 241x33 box (the robot's and the
 * small caption's sizes) held in server-side pixmaps: the old rectangles
 * filled black,
 * the pictures copied to their new places, one flush, one poll. Runs until
 * killed. */
#define _POSIX_C_SOURCE 200809L
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <xcb/xcb.h>

enum { PW = 83, PH = 133, BW = 241, BH = 33, TICK_MS = 200 };

/* Taken from the monotonic clock, so setting the wall clock cannot stretch or skip a tick. */
static long now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* Paints the whole pixmap in a, then lays stripes of b, 3 rows high, at every sixth row. With h =
   33 the stripes start at 0, 6, ... 30; with h = 133 the last starts at 132 and the server clips
   it to one row. The caller owns the pixmap. */
static xcb_pixmap_t filled(xcb_connection_t* c, xcb_screen_t* s, int w, int h, uint32_t a,
                           uint32_t b) {
    const xcb_pixmap_t p = xcb_generate_id(c);
    xcb_create_pixmap(c, s->root_depth, p, s->root, (uint16_t)w, (uint16_t)h);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, p, XCB_GC_FOREGROUND, &a);
    const xcb_rectangle_t all = {0, 0, (uint16_t)w, (uint16_t)h};
    xcb_poly_fill_rectangle(c, p, gc, 1, &all);
    xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &b);
    for (int y = 0; y < h; y += 6) {
        const xcb_rectangle_t stripe = {0, (int16_t)y, (uint16_t)w, 3};
        xcb_poly_fill_rectangle(c, p, gc, 1, &stripe);
    }
    xcb_free_gc(c, gc);
    return p;
}

int main(void) {
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "ref_client: cannot open display\n");
        return 1;
    }
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int W = s->width_in_pixels, H = s->height_in_pixels;
    const xcb_window_t win = xcb_generate_id(c);
    const uint32_t values[] = {s->black_pixel, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(c, s->root_depth, win, s->root, 0, 0, (uint16_t)W, (uint16_t)H, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const xcb_pixmap_t picture = filled(c, s, PW, PH, 0x8090a0, 0x20a040);
    const xcb_pixmap_t box = filled(c, s, BW, BH, 0x000000, 0x000080);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const uint32_t gcv[] = {s->black_pixel, 0};
    xcb_create_gc(c, gc, win, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcv);
    xcb_map_window(c, win);
    xcb_flush(c);

    int px = 160, py = 136, dx = 7, dy = 7, bx = W - BW;
    const int by = H * 536 / 768;
    struct pollfd pfd = {xcb_get_file_descriptor(c), POLLIN, 0};
    long deadline = now_ms(); // the first frame at once, as the map
    unsigned seed = 1;
    for (;;) {
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c))) {
            free(e);
        }
        if (xcb_connection_has_error(c)) {
            return 1;
        }
        const long left = deadline - now_ms();
        if (left > 0) {
            poll(&pfd, 1, (int)left);
            continue;
        }
        deadline = now_ms() + TICK_MS;
        const xcb_rectangle_t old[] = {{(int16_t)px, (int16_t)py, PW, PH},
                                       {(int16_t)bx, (int16_t)by, BW, BH}};
        seed = seed * 1103515245u + 12345u;
        px += (seed >> 16) % 2 ? dx : dx / 2;
        py += (seed >> 17) % 2 ? dy : dy / 2;
        if (px < 0 || px + PW > W) {
            dx = -dx;
            px += 2 * dx;
        }
        if (py < 0 || py + PH > H) {
            dy = -dy;
            py += 2 * dy;
        }
        bx = W - BW - px;
        if (bx < 0) {
            bx = 0;
        }
        xcb_poly_fill_rectangle(c, win, gc, 2, old);
        xcb_copy_area(c, picture, win, gc, 0, 0, (int16_t)px, (int16_t)py, PW, PH);
        xcb_copy_area(c, box, win, gc, 0, 0, (int16_t)bx, (int16_t)by, BW, BH);
        xcb_flush(c);
    }
}
