/* The least a Wayland client can do for tobik's visible work, as a baseline
 * for bench/run-wayland.sh: one full-screen xdg_toplevel, two wl_shm
 * buffers, and every 200 ms a picture of the character's size (83 x 129)
 * and a box of the small caption's size (241 x 33) moved a step, drawn
 * into the buffer the compositor does not hold, with damage for the old
 * and new places only. One thread, one poll. Runs until killed. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

enum { PIC_W = 83, PIC_H = 129, BOX_W = 241, BOX_H = 33, TICK_MS = 200 };

struct rect {
    int x, y, w, h;
};

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wm_base;
/* The size and two flags are set by the configure handlers. The main loop clears resized once it
   has made buffers to match. */
static int width, height, configured, resized;
static int output_w, output_h; /* the size when the compositor leaves it open */
static struct wl_buffer* buffers[2];
static uint32_t* pixels[2];
/* 1 from the commit of a buffer until its release event; while it is set the pixels must not be
   touched, as the compositor may be reading them. */
static int held[2];
static uint32_t picture[PIC_W * PIC_H];
/* Where each buffer last had the two objects drawn, to be erased there. */
static struct rect drawn_at[2][2];
/* 0 until the buffer's first frame; drawn_at for that buffer means nothing before then. */
static int has_drawn[2];

static void output_geometry(void* data, struct wl_output* o, int32_t x, int32_t y, int32_t pw,
                            int32_t ph, int32_t sub, const char* make, const char* model,
                            int32_t transform) {
    (void)data, (void)o, (void)x, (void)y, (void)pw, (void)ph, (void)sub, (void)make;
    (void)model, (void)transform;
}

/* An output may list several modes, and only the one flagged current gives its size. */
static void output_mode(void* data, struct wl_output* o, uint32_t flags, int32_t w, int32_t h,
                        int32_t refresh) {
    (void)data, (void)o, (void)refresh;
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        output_w = w;
        output_h = h;
    }
}

/* The NULL handlers are for events newer than version 1, the version the output is bound at, so
   they are not called. */
static const struct wl_output_listener output_listener = {
    output_geometry, output_mode, NULL, NULL, NULL, NULL};

static void global(void* data, struct wl_registry* r, uint32_t name, const char* iface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (!strcmp(iface, wl_compositor_interface.name)) {
        /* Version 4 is the first with wl_surface_damage_buffer, which the main loop uses. */
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    } else if (!strcmp(iface, wl_shm_interface.name)) {
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    } else if (!strcmp(iface, xdg_wm_base_interface.name)) {
        wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
    } else if (!strcmp(iface, wl_output_interface.name) && !output_w) {
        struct wl_output* o = wl_registry_bind(r, name, &wl_output_interface, 1);
        wl_output_add_listener(o, &output_listener, NULL);
    }
}

static void global_remove(void* data, struct wl_registry* r, uint32_t name) {
    (void)data;
    (void)r;
    (void)name;
}

static void ping(void* data, struct xdg_wm_base* b, uint32_t serial) {
    (void)data;
    /* A client that leaves pings unanswered may be treated as hung. */
    xdg_wm_base_pong(b, serial);
}

static void surface_configure(void* data, struct xdg_surface* s, uint32_t serial) {
    (void)data;
    /* A configure has to be acknowledged before the commit that answers it. */
    xdg_surface_ack_configure(s, serial);
    configured = 1;
}

/* A size of 0 leaves the choice to the client, which takes the output's. If that is unknown too,
   width stays as it was and main goes on waiting. The new size is only noted here; the main loop
   makes the buffers. */
static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                               struct wl_array* states) {
    (void)data;
    (void)t;
    (void)states;
    if (w <= 0 || h <= 0) {
        w = output_w;
        h = output_h;
    }
    if (w > 0 && h > 0 && (w != width || h != height)) {
        width = w;
        height = h;
        resized = 1;
    }
}

static void toplevel_close(void* data, struct xdg_toplevel* t) {
    (void)data;
    (void)t;
    exit(0);
}

static void toplevel_bounds(void* data, struct xdg_toplevel* t, int32_t w, int32_t h) {
    (void)data;
    (void)t;
    (void)w;
    (void)h;
}

static void toplevel_caps(void* data, struct xdg_toplevel* t, struct wl_array* caps) {
    (void)data;
    (void)t;
    (void)caps;
}

static void buffer_release(void* data, struct wl_buffer* b) {
    (void)b;
    /* The listener's data is the buffer's index, given in make_buffers. */
    held[(intptr_t)data] = 0;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};
static const struct xdg_wm_base_listener wm_base_listener = {ping};
static const struct xdg_surface_listener surface_listener = {surface_configure};
static const struct xdg_toplevel_listener toplevel_listener = {toplevel_configure, toplevel_close,
                                                               toplevel_bounds, toplevel_caps};
static const struct wl_buffer_listener buffer_listener = {buffer_release};

/* Puts both images one after the other in a single shared mapping. At 1920x1080 one image is
   8294400 bytes, so buffer 1 starts at that offset and the pool is 16588800 bytes long. */
static void make_buffers(void) {
    const int stride = width * 4;
    const size_t one = (size_t)stride * (size_t)height;
    int fd = memfd_create("wl_reference", MFD_CLOEXEC);
    /* A new memfd is empty; it must be given its length before the mapping is written, or the
       access would raise SIGBUS. */
    if (fd < 0 || ftruncate(fd, (off_t)(one * 2)) != 0) {
        exit(1);
    }
    void* data = mmap(NULL, one * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        exit(1);
    }
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)(one * 2));
    /* The mapping keeps the memory alive, and libwayland holds its own duplicate of the descriptor
       for the request. */
    close(fd);
    for (int i = 0; i < 2; ++i) {
        buffers[i] = wl_shm_pool_create_buffer(pool, (int32_t)one * i, width, height, stride,
                                               WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffers[i], &buffer_listener, (void*)(intptr_t)i);
        pixels[i] = (uint32_t*)((char*)data + one * (size_t)i);
        /* Fresh buffers hold no picture and are not with the compositor, whatever was true of the
           pair they replace. */
        has_drawn[i] = 0;
        held[i] = 0;
    }
    /* The buffers keep the pool's memory in existence on the server's side. */
    wl_shm_pool_destroy(pool);
}

/* Cuts a rectangle to the window. With x = -5 and w = 83 it gives x = 0 and w = 78. One wholly
   outside, such as x = 1930 at width 1920, gets a negative width, and both sizes then become 0, so
   loops over it do nothing. */
static struct rect clip(struct rect r) {
    if (r.x < 0) {
        r.w += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.h += r.y;
        r.y = 0;
    }
    if (r.x + r.w > width) {
        r.w = width - r.x;
    }
    if (r.y + r.h > height) {
        r.h = height - r.y;
    }
    if (r.w < 0 || r.h < 0) {
        r.w = r.h = 0;
    }
    return r;
}

static void fill(uint32_t* p, struct rect r, uint32_t colour) {
    r = clip(r);
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            p[(size_t)y * (size_t)width + (size_t)x] = colour;
        }
    }
}

static void blit(uint32_t* p, struct rect r) {
    const struct rect c = clip(r);
    for (int y = c.y; y < c.y + c.h; ++y) {
        /* The source offset is taken from the unclipped r: with r.x = -5 the first visible column
           is column 5 of the picture. */
        memcpy(&p[(size_t)y * (size_t)width + (size_t)c.x],
               &picture[(y - r.y) * PIC_W + (c.x - r.x)], (size_t)c.w * 4);
    }
}

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wl_reference: no compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    /* The first round trip brings the globals and binds them; the second brings the events of the
       output bound during the first, its mode among them. */
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base) {
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    struct wl_surface* surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xs = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xs, &surface_listener, NULL);
    struct xdg_toplevel* top = xdg_surface_get_toplevel(xs);
    xdg_toplevel_add_listener(top, &toplevel_listener, NULL);
    xdg_toplevel_set_fullscreen(top, NULL);
    /* This commit carries no buffer on purpose: xdg-shell requires the first configure to be
       acknowledged before a buffer is attached. */
    wl_surface_commit(surface);
    while (!configured || width == 0) {
        if (wl_display_dispatch(display) < 0) {
            return 1;
        }
    }
    for (int i = 0; i < PIC_W * PIC_H; ++i) {
        /* The product wraps at 32 bits and its top 24 become the colour: i = 1 gives 0xff9e3779. */
        picture[i] = 0xff000000u | ((uint32_t)i * 2654435761u >> 8);
    }
    int x = 160, y = 136, dx = 7, dy = 13;
    /* Due at once, so the first frame, which puts the window on screen, does not wait for a tick. */
    double deadline = now_ms();
    const int fd = wl_display_get_fd(display);
    for (;;) {
        /* Also true on the first pass, since the first configure set it; there are no old buffers
           to destroy then. */
        if (resized) {
            if (buffers[0]) {
                wl_buffer_destroy(buffers[0]);
                wl_buffer_destroy(buffers[1]);
            }
            make_buffers();
            resized = 0;
        }
        if (now_ms() >= deadline) {
            /* Advanced from the old deadline, so delays do not add up and late ticks are caught
               up. */
            deadline += TICK_MS;
            x += dx;
            y += dy;
            /* Only the direction turns here. The picture may stick out by part of a step until the
               next tick, which is why drawing and damage are clipped. */
            if (x < 0 || x + PIC_W > width) {
                dx = -dx;
            }
            if (y < 0 || y + PIC_H > height) {
                dy = -dy;
            }
            /* Buffer 0 is preferred and 1 is the fallback. If both are held the objects still
               move, but this tick draws nothing. */
            const int i = held[0] ? 1 : 0;
            if (!held[i]) {
                /* The box mirrors the picture: on the first tick at width 1920, x = 167 and y =
                   149 put it at 1512, 74. */
                const struct rect now[2] = {{x, y, PIC_W, PIC_H},
                                            {width - x - BOX_W, y / 2, BOX_W, BOX_H}};
                if (!has_drawn[i]) {
                    fill(pixels[i], (struct rect){0, 0, width, height}, 0xff000000u);
                }
                /* The other buffer's objects were drawn a frame later than
                 * this one's: both old places go black. */
                for (int b = 0; b < 2; ++b) {
                    if (has_drawn[b]) {
                        fill(pixels[i], drawn_at[b][0], 0xff000000u);
                        fill(pixels[i], drawn_at[b][1], 0xff000000u);
                    }
                }
                blit(pixels[i], now[0]);
                /* Drawn after the picture, so the box lies on top where they meet. */
                fill(pixels[i], now[1], 0xff000080u);
                wl_surface_attach(surface, buffers[i], 0, 0);
                if (!has_drawn[i]) {
                    wl_surface_damage_buffer(surface, 0, 0, width, height);
                }
                /* The old places are reported before drawn_at[i] is overwritten below. Both
                   buffers' places were blackened, so both need damage. */
                for (int b = 0; b < 2; ++b) {
                    if (has_drawn[b]) {
                        for (int k = 0; k < 2; ++k) {
                            const struct rect r = clip(drawn_at[b][k]);
                            wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
                        }
                    }
                }
                for (int k = 0; k < 2; ++k) {
                    const struct rect r = clip(now[k]);
                    wl_surface_damage_buffer(surface, r.x, r.y, r.w, r.h);
                    drawn_at[i][k] = now[k];
                }
                has_drawn[i] = 1;
                held[i] = 1;
                wl_surface_commit(surface);
            }
        }
        /* Preparing fails while events are still queued, so they are dispatched until the queue is
           empty. After it succeeds, the read must be either done or cancelled. */
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        /* Requests still in the client's buffer would otherwise wait there while poll sleeps. */
        wl_display_flush(display);
        /* Rounded up: a timeout of 0 short of the deadline would spin. */
        const double left = deadline - now_ms();
        /* With 0.4 ms left the timeout is 1, with 199.2 it is 200. */
        int timeout = left > 0 ? (int)left + 1 : 0;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, timeout) > 0) {
            if (wl_display_read_events(display) < 0) {
                return 1;
            }
        } else {
            /* Reached on a timeout and also when poll fails, for instance on a signal; it ends the
               prepared read. */
            wl_display_cancel_read(display);
        }
        /* Reading only queues events; the handlers that release buffers and note a new size run
           here. */
        if (wl_display_dispatch_pending(display) < 0) {
            return 1;
        }
    }
}
