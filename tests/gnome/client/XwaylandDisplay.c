/* Loaded into gnome-shell by the GNOME test world (LD_PRELOAD): mutter 43 always starts Xwayland
 * on display :0 and has no option for another, but exports a call that sets the number before it
 * starts. The number comes from KESTRO_XWAYLAND_DISPLAY; without it nothing changes. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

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
