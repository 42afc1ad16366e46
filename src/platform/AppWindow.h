#pragma once

#include <memory>
#include <string>

#include "platform/View.h"

namespace kestro {

// Window style bits.
inline constexpr unsigned kWindowTitled = 1;
inline constexpr unsigned kWindowClosable = 2;
inline constexpr unsigned kWindowMiniaturizable = 4;
inline constexpr unsigned kWindowResizable = 8;

// One of the program's own top-level windows. Closing it hides it and lets go of its content and
// what the desktop drew it with; the object stays until the app lets it go, but shows nothing
// again: the app builds a new window for that.
class AppWindow {
public:
    virtual ~AppWindow() = default;

    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    // Shows `view` as the whole content; the window grows to show it whole.
    virtual void setContentView(std::shared_ptr<View> view) = 0;
    virtual std::shared_ptr<View> contentView() const = 0;
    // Centres the window on the screen the user works on.
    virtual void center() = 0;
    // Shows the window, raises it and gives it the keyboard; a minimised window comes back.
    virtual void makeKeyAndOrderFront() = 0;
    virtual bool isVisible() const = 0;
};

}  // namespace kestro
