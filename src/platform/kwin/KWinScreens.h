#pragma once

#include "platform/Screens.h"

namespace kestro {

class KWinSession;

// KWin's outputs as the app sees them: bottom-left origin at the primary output (the first KWin
// lists), visible frame = KWin's MaximizeArea, which leaves out panels and docks.
class KWinScreens : public Screens {
public:
    explicit KWinScreens(KWinSession& session) : session_(session) {}

    std::vector<Screen> screens() const override;
    std::optional<Screen> mainScreen() const override;
    Point mouseLocation() const override;

private:
    KWinSession& session_;
};

}  // namespace kestro
