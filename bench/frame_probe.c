/* Starts a command and watches the X server on its behalf: prints the time
 * from exec to the first mapped window, to the first drawing on screen after
 * it (XDamage on the root window: the window's black background, or a first
 * frame put with the map), and to the scene: every row given with -r Y
 * showing a pixel that is not black where drawing reached it (read back
 * with XGetImage, one row at a time). Then, for SECONDS, it counts frames
 * (bursts of drawing more than 20 ms apart). With SECONDS 0 it stops at the
 * scene (at the first drawing without -r), or after 5 s.
 * The command is then ended with SIGTERM.
 * Usage: frame_probe [-r Y]... SECONDS cmd args...
 * Output: "map_ms covered_ms scene_ms frames" (-1: not seen). */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

enum { MAX_ROWS = 8 };

/* Whether row y of the root, from x over w pixels, shows anything but black. */
static int lit_row(Display* d, Window root, int x, int y, int w) {
    XImage* image = XGetImage(d, root, x, y, (unsigned)w, 1, AllPlanes, ZPixmap);
    int lit = 0;
    for (int i = 0; image && i < w && !lit; ++i) {
        lit = (XGetPixel(image, i, 0) & 0xffffff) != 0;
    }
    if (image) {
        XDestroyImage(image);
    }
    return lit;
}

int main(int argc, char** argv) {
    int rows[MAX_ROWS], row_count = 0;
    double row_seen[MAX_ROWS];
    while (argc > 2 && argv[1][0] == '-' && argv[1][1] == 'r' && row_count < MAX_ROWS) {
        row_seen[row_count] = -1;
        rows[row_count++] = atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        fprintf(stderr, "usage: frame_probe [-r Y]... SECONDS cmd args...\n");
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
    double mapped = -1, first = -1, last = -1, scene = -1;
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
            const XRectangle* a = &((XDamageNotifyEvent*)&e)->area;
            int all = 1;
            for (int i = 0; i < row_count; ++i) {
                if (row_seen[i] < 0 && rows[i] >= a->y && rows[i] < a->y + a->height &&
                    lit_row(d, root, a->x, rows[i], a->width)) {
                    row_seen[i] = t;
                }
                all = all && row_seen[i] >= 0;
            }
            if (all && scene < 0) {
                scene = row_count ? t : first;
            }
        }
        if (seconds == 0 && scene >= 0) {
            break;
        }
    }
    printf("%.1f %.1f %.1f %ld\n", mapped, first, scene, frames);
    fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    return 0;
}
