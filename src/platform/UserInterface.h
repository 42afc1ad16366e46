#pragma once

#include <memory>

#include "platform/Alert.h"
#include "platform/AppWindow.h"
#include "platform/Rect.h"

namespace kestro {

// The program's own windows and message boxes.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A new window, not shown yet, whose content area is `contentSize` until its content asks
    // for more; `styleMask` is made of the kWindow... bits.
    virtual std::unique_ptr<AppWindow> createWindow(Size contentSize, unsigned styleMask) = 0;
    // Shows the alert and returns once the user has dismissed it, with the index of the button
    // chosen.
    virtual int runModal(const Alert& alert) = 0;
    // Brings the program's windows in front of the other applications'.
    virtual void activateIgnoringOtherApps() = 0;
};

}  // namespace kestro
