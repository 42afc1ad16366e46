/* Real input for the KWin tests, through KWin's fake-input protocol: keys and the pointer as if
 * a person used them. KWin grants the protocol only to an executable that a desktop file names
 * with X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input; the test rig writes that file.
 *
 * Usage: kestro_fake_input STEP...
 *   key CODE down|up      a Linux key code (evdev), e.g. 29 left Ctrl, 105 Left
 *   move X Y              the pointer to a global position
 *   button down|up        the left button
 *   pause MS              let the compositor see time pass between steps of a gesture
 *   stamp                 print the wall-clock time in microseconds, for the benchmarks
 * Each step is flushed and confirmed by a round trip before the next. Exit status 0 when all
 * steps were sent, 1 when the protocol is not offered, 2 on a usage error. */
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface,
                                version < 4 ? version : 4);
}

static void globalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registryListener = {global, globalRemove};

static int state(const char* word) {
    return strcmp(word, "down") == 0 ? 1 : 0;
}

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kestro_fake_input: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "kestro_fake_input: the compositor does not offer fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "Kestro tests", "drive the desktop in tests");
    wl_display_roundtrip(display);
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "key") == 0 && i + 2 < argc) {
            org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)atoi(argv[i + 1]),
                                                 (uint32_t)state(argv[i + 2]));
            i += 2;
        } else if (strcmp(argv[i], "move") == 0 && i + 2 < argc) {
            org_kde_kwin_fake_input_pointer_motion_absolute(
                fake, wl_fixed_from_double(atof(argv[i + 1])),
                wl_fixed_from_double(atof(argv[i + 2])));
            i += 2;
        } else if (strcmp(argv[i], "button") == 0 && i + 1 < argc) {
            org_kde_kwin_fake_input_button(fake, BTN_LEFT, (uint32_t)state(argv[i + 1]));
            i += 1;
        } else if (strcmp(argv[i], "pause") == 0 && i + 1 < argc) {
            const long ms = atol(argv[i + 1]);
            struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
            nanosleep(&t, NULL);
            i += 1;
        } else if (strcmp(argv[i], "stamp") == 0) {
            struct timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            printf("%lld\n", (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000);
            fflush(stdout);
            continue;
        } else {
            fprintf(stderr, "kestro_fake_input: cannot read step '%s'\n", argv[i]);
            return 2;
        }
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
