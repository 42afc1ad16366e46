/* Loaded into gnome-shell by the GNOME test world (LD_PRELOAD) to give it an Xwayland of the
 * world's own, on every machine the tests run on.
 *
 * Mutter 43 always starts Xwayland on display :0 and has no option for another, but exports a
 * call that sets the number before it starts. The number comes from KESTRO_XWAYLAND_DISPLAY;
 * without it nothing changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

__attribute__((constructor)) static void kestro_xwayland_display(void) {
    const char* number = getenv("KESTRO_XWAYLAND_DISPLAY");
    if (!number || !*number) return;
    void* symbol = dlsym(RTLD_DEFAULT, "meta_xwayland_override_display_number");
    if (!symbol) return;
    /* A data pointer becomes a function pointer the way POSIX allows it. */
    void (*override)(int);
    memcpy(&override, &symbol, sizeof override);
    override(atoi(number));
}

/* GNOME Shell 48 asks systemd which user unit it runs in. In one, it starts Xwayland only when a
 * client comes and has systemd start its X11 services, through a systemd on the session bus
 * that the world's private bus does not have. Where the answer is "no data" (no systemd cgroup,
 * as in a container) it starts Xwayland with itself and leaves those services to the session, as
 * a session without systemd does; other failures ("Error fetching own systemd unit", where /sys
 * is missing) fail the X11 display. The tests may run anywhere, in a desktop terminal's unit too:
 * the world is never a unit, and the Shell is told so. */
int sd_pid_get_user_unit(pid_t pid, char** unit);
int sd_pid_get_user_unit(pid_t pid, char** unit) {
    (void)pid;
    if (unit) *unit = NULL;
    return -ENODATA;
}
