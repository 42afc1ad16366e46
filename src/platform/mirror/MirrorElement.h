#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Accessibility.h"

namespace kestro {

// An element of the window-access tree of a mirrored desktop: the system-wide element, an
// application (a process) or a window, named by the compositor's id.
class MirrorElement : public AXElementHandle {
public:
    enum class Kind { systemWide, application, window };

    static AXElement systemWide() { return std::make_shared<MirrorElement>(Kind::systemWide); }
    static AXElement application(int32_t pid) {
        auto e = std::make_shared<MirrorElement>(Kind::application);
        e->pid = pid;
        return e;
    }
    static AXElement window(std::string id) {
        auto e = std::make_shared<MirrorElement>(Kind::window);
        e->id = std::move(id);
        return e;
    }

    explicit MirrorElement(Kind k) : kind(k) {}

    Kind kind;
    int32_t pid = 0;  // application
    std::string id;   // window
};

}  // namespace kestro
