#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Accessibility.h"

namespace kestro {

// An element of the window-access tree on KWin: the system-wide element, an application (a
// process) or a window, named by KWin's internal id.
class KWinElement : public AXElementHandle {
public:
    enum class Kind { systemWide, application, window };

    static AXElement systemWide() { return std::make_shared<KWinElement>(Kind::systemWide); }
    static AXElement application(int32_t pid) {
        auto e = std::make_shared<KWinElement>(Kind::application);
        e->pid = pid;
        return e;
    }
    static AXElement window(std::string id) {
        auto e = std::make_shared<KWinElement>(Kind::window);
        e->id = std::move(id);
        return e;
    }

    explicit KWinElement(Kind k) : kind(k) {}

    Kind kind;
    int32_t pid = 0;  // application
    std::string id;   // window
};

}  // namespace kestro
