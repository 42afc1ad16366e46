#include "platform/qt/QtKeyEquivalent.h"

#include "platform/MenuItem.h"

namespace kestro {

namespace {

int keyOf(const std::string& equivalent) {
    if (equivalent == "\uF700") return Qt::Key_Up;
    if (equivalent == "\uF701") return Qt::Key_Down;
    if (equivalent == "\uF702") return Qt::Key_Left;
    if (equivalent == "\uF703") return Qt::Key_Right;
    if (equivalent == "\r") return Qt::Key_Return;
    if (equivalent == "\b") return Qt::Key_Backspace;
    if (equivalent.size() != 1) return 0;
    const char c = equivalent[0];
    if (c >= 'a' && c <= 'z') return Qt::Key_A + (c - 'a');
    if (c >= 'A' && c <= 'Z') return Qt::Key_A + (c - 'A');
    if (c >= '0' && c <= '9') return Qt::Key_0 + (c - '0');
    if (c == ',') return Qt::Key_Comma;
    if (c == '.') return Qt::Key_Period;
    return 0;
}

}  // namespace

QKeySequence QtKeyEquivalent::toKeySequence(const std::string& keyEquivalent,
                                            uint64_t modifierMask) {
    const int key = keyOf(keyEquivalent);
    if (key == 0) return {};
    int modifiers = 0;
    const bool control = modifierMask & kMenuControlFlag;
    if (control) modifiers |= Qt::CTRL;
    if (modifierMask & kMenuOptionFlag) modifiers |= Qt::ALT;
    if (modifierMask & kMenuCommandFlag) modifiers |= control ? Qt::META : Qt::CTRL;
    return QKeySequence(modifiers | key);
}

}  // namespace kestro
