/*
 * Translates keys in two directions: a Qt key press into a key symbol with modifier bits, and a
 * menu row's key text with its flags into a QKeySequence. fromKeyEvent() asks keySymbol() first,
 * falls back on the symbol the event carries, and lets through only keys that KeyCombination has a
 * name for. The functions keep no state, and each has its own value for failure: 0, nullopt or an
 * empty sequence.
 */
#include "platform/qt/QtKeyEquivalent.h"

#include <QKeyEvent>

#include "platform/HotKeyService.h"
#include "platform/MenuItem.h"

namespace kestro {

// The results are X11 key symbols, which for printable ASCII equal the character code: Key_C gives
// 'c', 0x63. Letters come out in lower case, since Qt has one code per letter.
uint32_t QtKeyEquivalent::keySymbol(int qtKey) {
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return static_cast<uint32_t>('a' + qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return static_cast<uint32_t>('0' + qtKey - Qt::Key_0);
    // Both ranges run without gaps, so the distance from F1 carries over: F5 gives 0xffbe + 4 =
    // 0xffc2.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 0xffbe + static_cast<uint32_t>(qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Left:
            return 0xff51;
        case Qt::Key_Up:
            return 0xff52;
        case Qt::Key_Right:
            return 0xff53;
        case Qt::Key_Down:
            return 0xff54;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 0xff0d;
        case Qt::Key_Backspace:
            return 0xff08;
        case Qt::Key_Delete:
            return 0xffff;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as this key; Shift itself is still found among the event's
        // modifiers.
        case Qt::Key_Backtab:
            return 0xff09;
        case Qt::Key_Space:
            return 0x20;
        case Qt::Key_Escape:
            return 0xff1b;
        case Qt::Key_Home:
            return 0xff50;
        case Qt::Key_End:
            return 0xff57;
        case Qt::Key_PageUp:
            return 0xff55;
        case Qt::Key_PageDown:
            return 0xff56;
        case Qt::Key_Insert:
            return 0xff63;
        case Qt::Key_Print:
            return 0xff61;
        case Qt::Key_Comma:
            return ',';
        case Qt::Key_Period:
            return '.';
        case Qt::Key_Minus:
            return '-';
        case Qt::Key_Equal:
            return '=';
        case Qt::Key_Slash:
            return '/';
        case Qt::Key_Semicolon:
            return ';';
        case Qt::Key_Apostrophe:
            return '\'';
        case Qt::Key_BracketLeft:
            return '[';
        case Qt::Key_BracketRight:
            return ']';
        case Qt::Key_Backslash:
            return '\\';
        case Qt::Key_QuoteLeft:
            return '`';
        default:
            return 0;
    }
}

std::optional<KeyCombination> QtKeyEquivalent::fromKeyEvent(const QKeyEvent& event) {
    uint32_t modifiers = 0;
    const auto held = event.modifiers();
    if (held & Qt::ControlModifier) modifiers |= controlKey;
    if (held & Qt::AltModifier) modifiers |= optionKey;
    if (held & Qt::ShiftModifier) modifiers |= shiftKey;
    if (held & Qt::MetaModifier) modifiers |= cmdKey;  // the Super key on X11
    // Letters and digits by Qt's code, which ignores Shift; the rest by the X11 symbol where
    // there is one, so a key Kestro names is found whatever the layout calls it.
    uint32_t key = keySymbol(event.key());
    if (key == 0 && !KeyCombination::keyName(event.nativeVirtualKey()).empty())
        key = event.nativeVirtualKey();
    // A key that keySymbol() knows still needs a name, or the press is dropped.
    if (key == 0 || KeyCombination::keyName(key).empty()) return std::nullopt;
    return KeyCombination{key, modifiers};
}

QKeySequence QtKeyEquivalent::menuKeys(const std::string& keyEquivalent, uint64_t modifierMask) {
    if (keyEquivalent.size() != 1) return {};
    const char c = keyEquivalent[0];
    int key = 0;
    // Case is ignored: "S" gives the same key as "s" and adds no Shift.
    if (c >= 'a' && c <= 'z')
        key = Qt::Key_A + (c - 'a');
    else if (c >= 'A' && c <= 'Z')
        key = Qt::Key_A + (c - 'A');
    else if (c >= '0' && c <= '9')
        key = Qt::Key_0 + (c - '0');
    else if (c == ',')
        key = Qt::Key_Comma;
    else if (c == '.')
        key = Qt::Key_Period;
    else
        return {};
    int modifiers = 0;
    const bool control = modifierMask & kMenuControlFlag;
    if (control) modifiers |= Qt::CTRL;
    if (modifierMask & kMenuOptionFlag) modifiers |= Qt::ALT;
    // With both flags set, Control has already taken Ctrl, so Command moves to Meta: "s" gives
    // Ctrl+S with Command alone and Ctrl+Meta+S with both.
    if (modifierMask & kMenuCommandFlag) modifiers |= control ? Qt::META : Qt::CTRL;
    return QKeySequence(modifiers | key);
}

}  // namespace kestro
