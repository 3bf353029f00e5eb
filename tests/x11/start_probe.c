/* Watches the screen while a command starts: from the first window mapped
 * on the root, or the first drawing (a window mapped inside the Composite
 * overlay window is not seen mapped from the root), on, after every burst
 * of drawing (XDamage on the root), the whole screen is read with the
 * server grabbed, so that what is read is one moment's screen. Prints one
 * line per reading,
 *   ms desktop lit
 * the time since the first, the pixels of the root's background colour
 * (the desktop, given as RRGGBB) and those that are neither that nor
 * black. Stops 300 ms after the first reading with more than MIN_LIT lit
 * pixels (or 5 s after the start), ends the command with SIGTERM and waits
 * for it. Usage: start_probe RRGGBB MIN_LIT cmd args... */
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

static long read_screen(Display* d, Window root, int w, int h, unsigned long desktop, long* lit) {
    XGrabServer(d);
    XImage* image = XGetImage(d, root, 0, 0, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
    XUngrabServer(d);
    XFlush(d);
    long seen = 0;
    *lit = 0;
    if (!image) {
        return -1;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y) & 0xffffff;
            seen += p == desktop;
            *lit += p != desktop && p != 0;
        }
    }
    XDestroyImage(image);
    return seen;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: start_probe RRGGBB MIN_LIT cmd args...\n");
        return 2;
    }
    const unsigned long desktop = strtoul(argv[1], NULL, 16);
    const long min_lit = atol(argv[2]);
    Display* d = XOpenDisplay(NULL);
    int event_base = 0, error_base = 0;
    if (!d || !XDamageQueryExtension(d, &event_base, &error_base)) {
        fprintf(stderr, "start_probe: no display or no XDamage\n");
        return 2;
    }
    const Window root = DefaultRootWindow(d);
    const int w = DisplayWidth(d, DefaultScreen(d)), h = DisplayHeight(d, DefaultScreen(d));
    XSelectInput(d, root, SubstructureNotifyMask);
    const Damage damage = XDamageCreate(d, root, XDamageReportNonEmpty);
    XSync(d, False);

    const double t0 = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    double mapped = -1, scene = -1;
    struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
    while (now_ms() - t0 < 5000 && (scene < 0 || now_ms() - scene < 300)) {
        if (!XPending(d)) {
            poll(&pfd, 1, 20);
            continue;
        }
        int drawn = 0;
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && mapped < 0) {
                mapped = now_ms();
                drawn = 1;
            } else if (e.type == event_base + XDamageNotify) {
                mapped = mapped < 0 ? now_ms() : mapped;
                drawn = 1;
            }
        }
        XDamageSubtract(d, damage, None, None);
        if (!drawn) {
            continue;
        }
        long lit = 0;
        const long seen = read_screen(d, root, w, h, desktop, &lit);
        printf("%.1f %ld %ld\n", now_ms() - mapped, seen, lit);
        fflush(stdout);
        if (lit > min_lit && scene < 0) {
            scene = now_ms();
        }
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    return 0;
}
