#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"

namespace kestro {

// One node of the simulated window-access tree: the system-wide element, an application, a
// window or an element nested inside a window. Tests change the fields directly.
class SimElement : public AXElementHandle {
public:
    int32_t pid = 0;
    std::string role;
    std::weak_ptr<SimElement> parent;
    std::vector<std::shared_ptr<SimElement>> children;  // keeps nested elements alive

    // Windows: frame in top-left-origin coordinates and states.
    Rect frame;
    bool minimized = false;
    bool fullScreen = false;
    bool main = false;

    // Applications: windows in the order the application reports them, and the focused one.
    std::vector<std::shared_ptr<SimElement>> windows;
    std::shared_ptr<SimElement> focusedWindow;

    // A closed window or quit application answers every call with kAXErrorInvalidUIElement.
    bool closed = false;

    // Per-attribute failures and replacement values; "pid" stands for the owning-process query.
    std::map<std::string, AXError> readFailures;
    std::map<std::string, AXError> writeFailures;
    std::map<std::string, AXValue> readOverrides;
};

using SimElementPtr = std::shared_ptr<SimElement>;

}  // namespace kestro
