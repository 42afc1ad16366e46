#pragma once

#include <QPalette>

namespace kestro {

// Kestro's own windows and menus in the desktop's light or dark look. Qt follows the desktop's
// colours only where a platform theme of its own runs (KDE); elsewhere it draws light whatever
// the desktop shows, so the backend says which it is and this gives Qt a matching palette.
namespace QtColorScheme {

// A dark palette for the widgets Kestro uses: text and controls light on dark, selection and
// links still recognisable, disabled text dimmed.
QPalette darkPalette();
// Makes the application's palette dark or its style's own light one. Nothing changes when the
// palette is already the one asked for.
void apply(bool dark);
// Whether a palette reads as dark (light text on a dark window).
bool isDark(const QPalette& palette);

}  // namespace QtColorScheme

}  // namespace kestro
