/* Prints the X server's current cursor image: "width height opaque", where
 * opaque counts the pixels with non-zero alpha. */
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>

int main(void) {
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "cursor_probe: cannot open display\n");
        return 2;
    }
    int event_base = 0, error_base = 0;
    if (!XFixesQueryExtension(d, &event_base, &error_base)) {
        fprintf(stderr, "cursor_probe: no XFixes\n");
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (!image) {
        fprintf(stderr, "cursor_probe: no cursor image\n");
        return 2;
    }
    long opaque = 0;
    for (long i = 0; i < (long)image->width * image->height; ++i) {
        if ((image->pixels[i] >> 24) & 0xff) {
            ++opaque;
        }
    }
    printf("%d %d %ld\n", image->width, image->height, opaque);
    XFree(image);
    XCloseDisplay(d);
    return 0;
}
