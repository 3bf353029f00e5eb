/* The floor for starting without a display: a minimal Xlib client that
 * opens the display, says in one line that there is none, and exits. */
#include <X11/Xlib.h>
#include <stdio.h>

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "xlib_client: cannot open the display\n");
        return 1;
    }
    XCloseDisplay(d);
    return 0;
}
