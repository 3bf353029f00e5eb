/* Plays a screen-saver host: maps a window of WIDTH x HEIGHT at 0,0 in a
 * TrueColor visual of DEPTH (default the root's), filled grey, and prints
 * its id as "0xHEX DECIMAL". Each line on stdin is a command, answered
 * with "done" once the server has done it: "W H" resizes the window,
 * "clear" fills it grey again, "grab" grabs keyboard and pointer and lets
 * go again (answered "refused" when another client holds either), "hold"
 * grabs both and keeps them, "destroy" destroys the window (the host ends
 * its saver). End of input ends it.
 * With "override" after the depth (0: the root's) the window is
 * override-redirect, as a notification's is.
 * Usage: host_window WIDTH HEIGHT [DEPTH [override]] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: host_window WIDTH HEIGHT [DEPTH]\n");
        return 2;
    }
    const int w = atoi(argv[1]), h = atoi(argv[2]);
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "host_window: cannot open display\n");
        return 2;
    }
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const int depth = argc > 3 && atoi(argv[3]) > 0 ? atoi(argv[3]) : s->root_depth;
    const int override = argc > 4 && strcmp(argv[4], "override") == 0;
    xcb_visualid_t visual = 0;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(s); d.rem && !visual;
         xcb_depth_next(&d)) {
        if (d.data->depth != depth) {
            continue;
        }
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
             xcb_visualtype_next(&v)) {
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                visual = v.data->visual_id;
                break;
            }
        }
    }
    if (!visual) {
        fprintf(stderr, "host_window: no TrueColor visual of depth %d\n", depth);
        return 2;
    }
    const xcb_colormap_t colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, colormap, s->root, visual);
    /* Grey, opaque where the depth has alpha. */
    const uint32_t grey = depth == 32 ? 0xff606060u : depth == 16 ? 0x630cu : 0x606060u;
    const uint32_t values[] = {grey, 0, (uint32_t) override, colormap};
    const xcb_window_t win = xcb_generate_id(c);
    xcb_create_window(c, (uint8_t)depth, win, s->root, 0, 0, (uint16_t)w, (uint16_t)h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                          XCB_CW_COLORMAP,
                      values);
    xcb_map_window(c, win);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("0x%x %u\n", win, win);
    fflush(stdout);
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        int nw, nh;
        if (strncmp(line, "grab", 4) == 0 || strncmp(line, "hold", 4) == 0) {
            xcb_grab_keyboard_reply_t* k =
                xcb_grab_keyboard_reply(c,
                                        xcb_grab_keyboard(c, 0, win, XCB_CURRENT_TIME,
                                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                        NULL);
            xcb_grab_pointer_reply_t* p = xcb_grab_pointer_reply(
                c,
                xcb_grab_pointer(c, 0, win, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                 XCB_NONE, XCB_CURRENT_TIME),
                NULL);
            const int held = k && p && k->status == XCB_GRAB_STATUS_SUCCESS &&
                             p->status == XCB_GRAB_STATUS_SUCCESS;
            free(k);
            free(p);
            if (line[0] == 'g') {
                xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
                xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
            }
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
            printf(held ? "done\n" : "refused\n");
            fflush(stdout);
            continue;
        }
        if (strncmp(line, "destroy", 7) == 0) {
            xcb_destroy_window(c, win);
        } else if (strncmp(line, "clear", 5) == 0) {
            xcb_clear_area(c, 0, win, 0, 0, 0, 0);
        } else if (sscanf(line, "%d %d", &nw, &nh) == 2) {
            const uint32_t size[] = {(uint32_t)nw, (uint32_t)nh};
            xcb_configure_window(c, win, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        }
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
        printf("done\n");
        fflush(stdout);
    }
    xcb_disconnect(c);
    return 0;
}
