#pragma once

#include "platform/Rect.h"
#include "platform/View.h"

namespace kestro {

// The settings page. (Its elements come with the page model.)
class SettingsView : public View {
public:
    static constexpr Size size{470, 610};

    SettingsView() = default;
};

}  // namespace kestro
