/*
 * Picks the main screen: an explicit setting, even an empty one, wins over the first listed
 * screen.
 */
#include "platform/sim/SimScreens.h"

namespace kestro {

std::optional<Screen> SimScreens::mainScreen() const {
    if (mainSet_) return main_;
    if (list_.empty()) return std::nullopt;
    return list_.front();
}

void SimScreens::setMainScreen(std::optional<Screen> screen) {
    mainSet_ = true;
    main_ = std::move(screen);
}

}  // namespace kestro
