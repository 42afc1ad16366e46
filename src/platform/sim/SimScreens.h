/*
 * Holds a screen list, a main screen and a pointer position that a test can set.
 */
#pragma once

#include <optional>
#include <vector>

#include "platform/Screens.h"

namespace kestro {

class SimScreens : public Screens {
public:
    std::vector<Screen> screens() const override { return list_; }
    // The explicitly set main screen, or else the first one.
    std::optional<Screen> mainScreen() const override;
    Point mouseLocation() const override { return mouse_; }

    void setScreens(std::vector<Screen> list) { list_ = std::move(list); }
    void setMainScreen(std::optional<Screen> screen);
    void setMouseLocation(Point p) { mouse_ = p; }

private:
    std::vector<Screen> list_;
    // Tells "set to none" from "never set", since main_ is empty in both cases.
    bool mainSet_ = false;
    std::optional<Screen> main_;
    Point mouse_;
};

}  // namespace kestro
