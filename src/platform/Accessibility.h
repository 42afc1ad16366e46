#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Rect.h"

namespace kestro {

// Error codes of the window-access service. Zero is success; every failure is non-zero.
using AXError = int32_t;
inline constexpr AXError kAXErrorSuccess = 0;
inline constexpr AXError kAXErrorFailure = -25200;
inline constexpr AXError kAXErrorIllegalArgument = -25201;
inline constexpr AXError kAXErrorInvalidUIElement = -25202;  // the element is gone
inline constexpr AXError kAXErrorCannotComplete = -25204;
inline constexpr AXError kAXErrorAttributeUnsupported = -25205;
inline constexpr AXError kAXErrorNoValue = -25212;
inline constexpr AXError kAXErrorAPIDisabled = -25211;  // not allowed to control windows

// Attribute names used by the app.
inline constexpr const char* kAXFocusedApplicationAttribute = "AXFocusedApplication";
inline constexpr const char* kAXFocusedWindowAttribute = "AXFocusedWindow";
inline constexpr const char* kAXWindowsAttribute = "AXWindows";
inline constexpr const char* kAXMainAttribute = "AXMain";
inline constexpr const char* kAXRoleAttribute = "AXRole";
inline constexpr const char* kAXParentAttribute = "AXParent";
inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";
inline constexpr const char* kAXMinimizedAttribute = "AXMinimized";
inline constexpr const char* kAXFullScreenAttribute = "AXFullScreen";
inline constexpr const char* kAXWindowRole = "AXWindow";
inline constexpr const char* kAXApplicationRole = "AXApplication";

// An element of the window-access tree (the system-wide element, an application or a window).
// Each platform derives its own handle; copies of the shared pointer share the element.
class AXElementHandle {
public:
    virtual ~AXElementHandle() = default;
};
using AXElement = std::shared_ptr<AXElementHandle>;

// A value read from or written to an attribute. Numbers are doubles; a boolean attribute may be
// reported as a bool or as a number (non-zero is true).
using AXValue = std::variant<std::monostate, bool, double, std::string, Point, Size, AXElement,
                             std::vector<AXElement>>;

// What keeps this process from controlling windows, as far as the desktop can tell; the app
// words it in the interface language and says what to do.
enum class WindowControlObstacle {
    none,
    noWindowManager,      // no window manager that Kestro can talk to runs
    scriptNotLoaded,      // the compositor has not loaded the script Kestro works through
    extensionNeedsLogin,  // Kestro's Shell extension is installed and on; it loads at next login
    extensionOff,         // Kestro's Shell extension is installed but switched off
    extensionMissing,     // Kestro's Shell extension is not installed or failed to load
    busNameTaken,  // another program holds the bus name the compositor's side knows Kestro by;
                   // Kestro takes it once free (the platform's log names the holder)
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual AXElement createSystemWide() = 0;
    virtual AXElement createApplication(int32_t pid) = 0;

    // Success and the value, or a non-zero error and `value` untouched.
    virtual AXError copyAttributeValue(const AXElement& element, const std::string& attribute,
                                       AXValue& value) = 0;
    virtual AXError setAttributeValue(const AXElement& element, const std::string& attribute,
                                      const AXValue& value) = 0;
    // The deepest element at a point in top-left-origin coordinates.
    virtual AXError copyElementAtPosition(const AXElement& systemWide, float x, float y,
                                          AXElement& element) = 0;
    virtual AXError getPid(const AXElement& element, int32_t& pid) = 0;

    // Whether this process may control other applications' windows at all.
    virtual bool isProcessTrusted() = 0;
    // Same test; with `prompt` the platform tells the user what is missing.
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;
    // Why windows cannot be controlled now; `none` when they can.
    virtual WindowControlObstacle windowControlObstacle() {
        return isProcessTrusted() ? WindowControlObstacle::none
                                  : WindowControlObstacle::noWindowManager;
    }
};

}  // namespace kestro
