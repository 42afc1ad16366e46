/*
 * Counts each register and unregister request, then returns the preset failure or flips the
 * enabled flag and reports success.
 */
#include "platform/sim/SimLoginItems.h"

namespace kestro {

std::optional<LoginItemError> SimLoginItems::registerApp() {
    ++registerCount;
    if (failure) return failure;
    enabled = true;
    return std::nullopt;
}

std::optional<LoginItemError> SimLoginItems::unregisterApp() {
    ++unregisterCount;
    if (failure) return failure;
    enabled = false;
    return std::nullopt;
}

}  // namespace kestro
