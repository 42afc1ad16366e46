#pragma once

#include <QColor>

#include <functional>
#include <optional>

namespace kestro {

// The colour the desktop's panel wants the tray icon drawn in, as the backend can find it out.
class QtTrayTint {
public:
    virtual ~QtTrayTint() = default;

    // The colour for the icon shown in `iconWindow` (the native window the panel embedded, 0
    // when none is known); none when the panel says nothing and shows nothing to contrast with.
    virtual std::optional<QColor> iconColor(unsigned long iconWindow) = 0;
    // Called whenever the answer may have changed (a new panel, say).
    virtual void setChangeObserver(std::function<void()> observer) = 0;
};

}  // namespace kestro
