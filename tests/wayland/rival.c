/* A client that competes for the screen and the keyboard, for the tests:
 *   rival fullscreen   a full-screen xdg_toplevel
 *   rival top-layer    a top-layer surface over the whole output holding
 *                      the keyboard exclusively
 * Both are magenta all over. Prints "shown" once its first buffer is
 * committed, "key" for every key it gets, and ends at end of input. */
#define _GNU_SOURCE
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct xdg_wm_base* wm_base;
static struct zwlr_layer_shell_v1* layer_shell;
static struct wl_surface* surface;
static int width = 0, height = 0, configured = 0;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0) {
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    } else if (strcmp(interface, wl_shm_interface.name) == 0) {
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    } else if (strcmp(interface, wl_seat_interface.name) == 0 && !seat) {
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
        wm_base = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
    } else if (strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
        layer_shell = wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1);
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wm_base_listener = {ping};

static void xdg_configure(void* data, struct xdg_surface* xdg, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(xdg, serial);
    configured = 1;
}

static const struct xdg_surface_listener xdg_surface_listener = {xdg_configure};

static void toplevel_configure(void* data, struct xdg_toplevel* toplevel, int32_t w, int32_t h,
                               struct wl_array* states) {
    (void)data;
    (void)toplevel;
    (void)states;
    width = w;
    height = h;
}

static void toplevel_close(void* data, struct xdg_toplevel* toplevel) {
    (void)data;
    (void)toplevel;
}

static void toplevel_bounds(void* data, struct xdg_toplevel* toplevel, int32_t w, int32_t h) {
    (void)data;
    (void)toplevel;
    (void)w;
    (void)h;
}

static void toplevel_capabilities(void* data, struct xdg_toplevel* toplevel,
                                  struct wl_array* caps) {
    (void)data;
    (void)toplevel;
    (void)caps;
}

static const struct xdg_toplevel_listener toplevel_listener = {
    toplevel_configure, toplevel_close, toplevel_bounds, toplevel_capabilities};

static void layer_configure(void* data, struct zwlr_layer_surface_v1* layer, uint32_t serial,
                            uint32_t w, uint32_t h) {
    (void)data;
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    width = (int)w;
    height = (int)h;
    configured = 1;
}

static void layer_closed(void* data, struct zwlr_layer_surface_v1* layer) {
    (void)data;
    (void)layer;
}

static const struct zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

static void keymap(void* d, struct wl_keyboard* k, uint32_t f, int32_t fd, uint32_t s) {
    (void)d;
    (void)k;
    (void)f;
    (void)s;
    close(fd);
}
static void enter(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* w,
                  struct wl_array* keys) {
    (void)d;
    (void)k;
    (void)s;
    (void)w;
    (void)keys;
}
static void leave(void* d, struct wl_keyboard* k, uint32_t s, struct wl_surface* w) {
    (void)d;
    (void)k;
    (void)s;
    (void)w;
}
static void key(void* d, struct wl_keyboard* k, uint32_t s, uint32_t t, uint32_t key_,
                uint32_t state) {
    (void)d;
    (void)k;
    (void)s;
    (void)t;
    printf("key %u %u\n", key_, state);
    fflush(stdout);
}
static void modifiers(void* d, struct wl_keyboard* k, uint32_t s, uint32_t a, uint32_t b,
                      uint32_t c, uint32_t g) {
    (void)d;
    (void)k;
    (void)s;
    (void)a;
    (void)b;
    (void)c;
    (void)g;
}

static void repeat_info(void* d, struct wl_keyboard* k, int32_t rate, int32_t delay) {
    (void)d;
    (void)k;
    (void)rate;
    (void)delay;
}

static const struct wl_keyboard_listener keyboard_listener = {keymap, enter,     leave,
                                                              key,    modifiers, repeat_info};

// Keyboards join the seat later (the tests' wtype).
static struct wl_keyboard* keyboard;

static void capabilities(void* data, struct wl_seat* s, uint32_t caps) {
    (void)data;
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
    }
}

static void seat_name(void* data, struct wl_seat* s, const char* name) {
    (void)data;
    (void)s;
    (void)name;
}

static const struct wl_seat_listener seat_listener = {capabilities, seat_name};

static struct wl_buffer* magenta(int w, int h) {
    const int stride = w * 4, size = stride * h;
    const int fd = memfd_create("rival", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        return NULL;
    }
    uint32_t* pixels = mmap(NULL, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        return NULL;
    }
    for (int i = 0; i < w * h; ++i) {
        pixels[i] = 0xffff00ff;
    }
    munmap(pixels, (size_t)size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    close(fd);
    struct wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, w, h, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    return buffer;
}

int main(int argc, char** argv) {
    const int top = argc == 2 && strcmp(argv[1], "top-layer") == 0;
    if (argc != 2 || (!top && strcmp(argv[1], "fullscreen") != 0)) {
        fprintf(stderr, "usage: rival fullscreen|top-layer\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "rival: no Wayland display\n");
        return 1;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !seat || !wm_base || (top && !layer_shell)) {
        fprintf(stderr, "rival: globals missing\n");
        return 1;
    }
    xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    wl_seat_add_listener(seat, &seat_listener, NULL);
    surface = wl_compositor_create_surface(compositor);
    if (top) {
        struct zwlr_layer_surface_v1* layer = zwlr_layer_shell_v1_get_layer_surface(
            layer_shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "rival");
        zwlr_layer_surface_v1_add_listener(layer, &layer_listener, NULL);
        zwlr_layer_surface_v1_set_anchor(layer, 15);
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer, 1);
    } else {
        struct xdg_surface* xdg = xdg_wm_base_get_xdg_surface(wm_base, surface);
        xdg_surface_add_listener(xdg, &xdg_surface_listener, NULL);
        struct xdg_toplevel* toplevel = xdg_surface_get_toplevel(xdg);
        xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
        xdg_toplevel_set_app_id(toplevel, "rival");
        xdg_toplevel_set_fullscreen(toplevel, NULL);
    }
    wl_surface_commit(surface);
    while (!configured) {
        if (wl_display_dispatch(display) < 0) {
            return 1;
        }
    }
    struct wl_buffer* buffer = magenta(width > 0 ? width : 640, height > 0 ? height : 480);
    if (!buffer) {
        return 1;
    }
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, 1 << 30, 1 << 30);
    wl_surface_commit(surface);
    wl_display_roundtrip(display);
    printf("shown\n");
    fflush(stdout);
    struct pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        wl_display_flush(display);
        if (poll(fds, 2, -1) < 0) {
            return 1;
        }
        if (fds[1].revents) {
            char line[64];
            if (!fgets(line, sizeof line, stdin)) {
                return 0;
            }
        }
        if (fds[0].revents && wl_display_dispatch(display) < 0) {
            return 1;
        }
    }
}
