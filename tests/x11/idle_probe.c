/* Prints how long the X server has seen no user input, in milliseconds
 * (the MIT-SCREEN-SAVER extension's idle time). */
#include <stdio.h>
#include <stdlib.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

int main(void) {
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "idle_probe: cannot open display\n");
        return 2;
    }
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_screensaver_query_info_reply_t* info =
        xcb_screensaver_query_info_reply(c, xcb_screensaver_query_info(c, s->root), NULL);
    if (!info) {
        fprintf(stderr, "idle_probe: no MIT-SCREEN-SAVER\n");
        return 2;
    }
    printf("%u\n", info->ms_since_user_input);
    free(info);
    xcb_disconnect(c);
    return 0;
}
