/* Plays a stubborn popup, or watches for one.
 *
 * popup X Y every MS: maps a 400x150 override-redirect window at X,Y,
 *   filled with the popup colour, and raises it every MS milliseconds.
 * popup X Y obscured: the same window, raised at once whenever it is
 *   obscured (VisibilityNotify), as on-screen displays and panels do.
 * popup X Y redraws MS: the same window, never raised, painted again every
 *   MS milliseconds (a clock, a meter).
 * Either prints "mapped" once the window is mapped, then runs until killed.
 *
 * popup X Y sample COUNT: reads the root's pixels over that rectangle COUNT
 * times, 5 ms apart, and prints "shown N of COUNT": in how many of them any
 * pixel has the popup colour.
 *
 * popup overlay: prints the Composite overlay window's id ("0xHEX"), or
 * "none" where the server has no Composite 0.3. Tools that walk the window
 * tree from the root do not see it, nor the windows inside it.
 *
 * Usage: popup X Y every|redraws MS | popup X Y obscured |
 *        popup X Y sample COUNT | popup overlay */
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

enum { W = 400, H = 150 };
static const uint32_t colour = 0x13e75b; /* in a 24-bit TrueColor root visual */

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void raise_window(xcb_connection_t* c, xcb_window_t win) {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, win, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(c);
}

static void paint(xcb_connection_t* c, xcb_window_t win) {
    xcb_clear_area(c, 0, win, 0, 0, 0, 0);
    xcb_flush(c);
}

static int sample(xcb_connection_t* c, xcb_screen_t* s, int x, int y, int count) {
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        xcb_get_image_reply_t* img =
            xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, s->root, (int16_t)x,
                                              (int16_t)y, W, H, 0xffffffffu),
                                NULL);
        if (!img) {
            fprintf(stderr, "popup: cannot read the root's pixels\n");
            return 2;
        }
        const int n = xcb_get_image_data_length(img) / 4;
        const uint32_t* px = (const uint32_t*)xcb_get_image_data(img);
        for (int j = 0; j < n; ++j) {
            if ((px[j] & 0xffffffu) == colour) {
                ++shown;
                break;
            }
        }
        free(img);
        const struct timespec pause = {0, 5000000};
        nanosleep(&pause, NULL);
    }
    printf("shown %d of %d\n", shown, count);
    return 0;
}

static void overlay(xcb_connection_t* c, xcb_screen_t* s) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_composite_id);
    xcb_composite_query_version_reply_t* v =
        ext && ext->present
            ? xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), NULL)
            : NULL;
    xcb_composite_get_overlay_window_reply_t* o =
        v && (v->major_version > 0 || v->minor_version >= 3)
            ? xcb_composite_get_overlay_window_reply(
                  c, xcb_composite_get_overlay_window(c, s->root), NULL)
            : NULL;
    if (o) {
        printf("0x%x\n", o->overlay_win);
    } else {
        printf("none\n");
    }
    free(v);
    free(o);
}

int main(int argc, char** argv) {
    const int overlay_mode = argc == 2 && strcmp(argv[1], "overlay") == 0;
    if (argc < 4 && !overlay_mode) {
        fprintf(stderr, "usage: popup X Y every|redraws MS | popup X Y obscured | "
                        "popup X Y sample N | popup overlay\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "popup: cannot open display\n");
        return 2;
    }
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (overlay_mode) {
        overlay(c, s);
        xcb_disconnect(c);
        return 0;
    }
    const int x = atoi(argv[1]), y = atoi(argv[2]);
    if (strcmp(argv[3], "sample") == 0 && argc > 4) {
        const int rc = sample(c, s, x, y, atoi(argv[4]));
        xcb_disconnect(c);
        return rc;
    }
    const int redraws = strcmp(argv[3], "redraws") == 0;
    const int every = (redraws || strcmp(argv[3], "every") == 0) && argc > 4 ? atoi(argv[4]) : 0;
    if (!every && strcmp(argv[3], "obscured") != 0) {
        fprintf(stderr, "popup: unknown mode %s\n", argv[3]);
        return 2;
    }
    const uint32_t values[] = {colour, 1, XCB_EVENT_MASK_VISIBILITY_CHANGE};
    const xcb_window_t win = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, s->root, (int16_t)x, (int16_t)y, W, H, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, win);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("mapped\n");
    fflush(stdout);
    double next = now_ms() + every;
    for (;;) {
        struct pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
        const double wait = every ? next - now_ms() : -1;
        if (poll(&fd, 1, every ? (wait > 0 ? (int)wait + 1 : 0) : -1) < 0) {
            return 1;
        }
        xcb_generic_event_t* e;
        while ((e = xcb_poll_for_event(c))) {
            if ((e->response_type & 0x7f) == XCB_VISIBILITY_NOTIFY && !every &&
                ((xcb_visibility_notify_event_t*)e)->state != XCB_VISIBILITY_UNOBSCURED) {
                raise_window(c, win);
            }
            free(e);
        }
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return 0;
        }
        if (every && now_ms() >= next) {
            (redraws ? paint : raise_window)(c, win);
            next += every;
        }
    }
}
