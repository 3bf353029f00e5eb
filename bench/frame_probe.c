/* Starts a command and watches the X server on its behalf: prints the time
 * from exec to the first mapped window and to the first drawing on screen
 * (XDamage on the root window), then, for SECONDS, counts frames (bursts of
 * drawing more than 20 ms apart). Usage: frame_probe SECONDS cmd args...
 * With SECONDS 0 it stops at the first frame (or after 5 s).
 * Output: "map_ms first_frame_ms frames". */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: frame_probe SECONDS cmd args...\n");
        return 2;
    }
    const double seconds = atof(argv[1]);
    Display* d = XOpenDisplay(NULL);
    int event_base = 0, error_base = 0;
    if (!d || !XDamageQueryExtension(d, &event_base, &error_base)) {
        fprintf(stderr, "frame_probe: no display or no XDamage\n");
        return 2;
    }
    Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    Damage damage = XDamageCreate(d, root, XDamageReportRawRectangles);
    XSync(d, False);

    const double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1, first = -1, last = -1;
    long frames = 0;
    struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
    const double limit = seconds > 0 ? seconds : 5;
    while (now_ms() - t0 < limit * 1e3) {
        if (!XPending(d)) {
            poll(&pfd, 1, 50);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        const double t = now_ms() - t0;
        if (e.type == MapNotify && mapped < 0) {
            mapped = t;
        } else if (e.type == event_base + XDamageNotify && mapped >= 0) {
            /* Drawing before any window maps is the root's own (e.g. the
             * last window going away). */
            if (first < 0) {
                first = t;
            }
            if (last < 0 || t - last > 20) {
                ++frames;
            }
            last = t;
        }
        if (seconds == 0 && first >= 0) {
            break;
        }
    }
    printf("%.1f %.1f %ld\n", mapped, first, frames);
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    return 0;
}
