#pragma once

namespace kestro {

// The content of one of the program's windows as the app describes it. The desktop knows how to
// draw each kind it is given and forwards the user's input back to it.
class View {
public:
    virtual ~View() = default;
};

}  // namespace kestro
