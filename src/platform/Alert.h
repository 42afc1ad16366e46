#pragma once

#include <string>
#include <vector>

namespace kestro {

// A message box: its title line, the text below it and its buttons, first the default one.
struct Alert {
    enum class Style { informational, warning, critical };

    std::string messageText;
    std::string informativeText;
    Style style = Style::informational;
    std::vector<std::string> buttons;
};

}  // namespace kestro
