#pragma once

#include "platform/Screens.h"

namespace kestro {

class MirrorLink;

// The compositor's outputs as the app sees them: bottom-left origin at the primary output (the
// first one listed), visible frame = the reported work area, which leaves out panels and docks.
class MirrorScreens : public Screens {
public:
    explicit MirrorScreens(MirrorLink& session) : session_(session) {}

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point mouseLocation() const override;

private:
    MirrorLink& session_;
};

}  // namespace kestro
