/* A hostile Wayland window for the KWin and GNOME tests: it answers every configure, but for a
 * moment after it leaves the maximised state it takes each new size as its own without drawing
 * it, and, like any client, it ignores a size it believes it already has. Its frame therefore
 * stays at the maximised size until it is asked for another size later on. A busy Qt 6 client
 * does the same when configures reach it while it waits too long for a frame callback.
 *
 * Usage: kestro_stubborn_window TITLE
 * The window has no decorations: its frame is its buffer. Exit status 1 without a compositor
 * that offers xdg-shell. */
#define _GNU_SOURCE
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

/* How long after leaving the maximised state sizes are taken without being drawn. */
#define DEAF_MS 250

static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct xdg_wm_base* wmBase;
static struct wl_surface* surface;
static struct xdg_toplevel* toplevel;

/* The size the window believes it has, the one it last drew, and what the next configure asks. */
static int width = 400, height = 300;
static int drawnWidth, drawnHeight;
static int pendingWidth, pendingHeight, pendingMaximised;
static int maximised;
static double deafUntil;
static int running = 1;

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

static void bufferRelease(void* data, struct wl_buffer* buffer) {
    (void)data;
    wl_buffer_destroy(buffer);
}

static const struct wl_buffer_listener bufferListener = {bufferRelease};

static void draw(void) {
    const int stride = width * 4;
    const size_t size = (size_t)stride * height;
    int fd = memfd_create("kestro-stubborn-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) != 0) {
        perror("kestro_stubborn_window");
        exit(1);
    }
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        perror("kestro_stubborn_window");
        exit(1);
    }
    for (size_t i = 0; i < size / 4; ++i) pixels[i] = 0xff8a5a2b;
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    struct wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer, &bufferListener, NULL);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    drawnWidth = width;
    drawnHeight = height;
}

static void ping(void* data, struct xdg_wm_base* base, uint32_t serial) {
    (void)data;
    xdg_wm_base_pong(base, serial);
}

static const struct xdg_wm_base_listener wmBaseListener = {ping};

static void toplevelConfigure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h,
                              struct wl_array* states) {
    (void)data;
    (void)t;
    pendingWidth = w;
    pendingHeight = h;
    pendingMaximised = 0;
    uint32_t* state;
    wl_array_for_each(state, states) {
        if (*state == XDG_TOPLEVEL_STATE_MAXIMIZED) pendingMaximised = 1;
    }
}

static void toplevelClose(void* data, struct xdg_toplevel* t) {
    (void)data;
    (void)t;
    running = 0;
}

/* Newer events, not sent at the version bound here. */
static void toplevelBounds(void* data, struct xdg_toplevel* t, int32_t w, int32_t h) {
    (void)data;
    (void)t;
    (void)w;
    (void)h;
}

static void toplevelCapabilities(void* data, struct xdg_toplevel* t, struct wl_array* list) {
    (void)data;
    (void)t;
    (void)list;
}

static const struct xdg_toplevel_listener toplevelListener = {toplevelConfigure, toplevelClose,
                                                              toplevelBounds, toplevelCapabilities};

static void surfaceConfigure(void* data, struct xdg_surface* xdgSurface, uint32_t serial) {
    (void)data;
    xdg_surface_ack_configure(xdgSurface, serial);
    if (maximised && !pendingMaximised) deafUntil = nowMs() + DEAF_MS;
    maximised = pendingMaximised;
    const int w = pendingWidth > 0 ? pendingWidth : width;
    const int h = pendingHeight > 0 ? pendingHeight : height;
    const int same = w == width && h == height;
    width = w;
    height = h;
    if (nowMs() < deafUntil) return;
    if (same && drawnWidth > 0) return;
    draw();
}

static const struct xdg_surface_listener surfaceListener = {surfaceConfigure};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        wmBase = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kestro_stubborn_window: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wmBase) {
        fprintf(stderr, "kestro_stubborn_window: the compositor does not offer xdg-shell\n");
        return 1;
    }
    xdg_wm_base_add_listener(wmBase, &wmBaseListener, NULL);
    surface = wl_compositor_create_surface(compositor);
    struct xdg_surface* xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(xdgSurface, &surfaceListener, NULL);
    toplevel = xdg_surface_get_toplevel(xdgSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, NULL);
    xdg_toplevel_set_title(toplevel, argc > 1 ? argv[1] : "kestro-stubborn");
    xdg_toplevel_set_app_id(toplevel, "kestro_stubborn_window");
    wl_surface_commit(surface);
    while (running && wl_display_dispatch(display) != -1) {
    }
    wl_display_disconnect(display);
    return 0;
}
