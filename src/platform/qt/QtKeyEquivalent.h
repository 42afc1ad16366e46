#pragma once

#include <QKeySequence>

#include <cstdint>
#include <string>

namespace kestro {

// A menu key equivalent as Qt shows and matches it. Control is Ctrl and Option is Alt; Command
// is Ctrl on its own (Settings, Quit) and Super beside Control (the display moves), as Linux
// programs and Kestro's global shortcuts have them.
struct QtKeyEquivalent {
    static QKeySequence toKeySequence(const std::string& keyEquivalent, uint64_t modifierMask);
};

}  // namespace kestro
