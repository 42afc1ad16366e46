/*
 * One plain, non-owning pointer names the installed platform, and that platform's destructor
 * withdraws it.
 */
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>

namespace kestro {

namespace {
Platform* installed = nullptr;
}

Platform::~Platform() {
    destroySharedInstances();
    // A platform that was already replaced leaves its successor installed.
    if (installed == this) installed = nullptr;
}

Platform& Platform::current() {
    if (!installed) {
        std::fputs("Kestro: no platform installed\n", stderr);
        std::abort();
    }
    return *installed;
}

bool Platform::isInstalled() {
    return installed != nullptr;
}

void Platform::install(Platform* platform) {
    installed = platform;
}

void Platform::destroySharedInstances() {
    // Destroys nothing yet: order_ still holds every instance, and popping from its back releases
    // the newest first.
    instances_.clear();
    while (!order_.empty()) order_.pop_back();
}

}  // namespace kestro
