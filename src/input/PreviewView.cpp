/*
 * Fills a rounded rectangle and then strokes its outline over the fill, both kInset inside the
 * bounds: 200 by 100 leaves a shape of 190 by 90.
 */
#include "input/PreviewView.h"

namespace kestro {

void PreviewView::draw(Canvas& canvas, const Rect& bounds) const {
    const Rect inset(bounds.minX() + kInset, bounds.minY() + kInset, bounds.width() - 2 * kInset,
                     bounds.height() - 2 * kInset);
    const Color accent = canvas.accentColor();
    canvas.fillRoundedRect(inset, kCornerRadius, kCornerRadius, accent.withAlpha(kFillAlpha));
    canvas.strokeRoundedRect(inset, kCornerRadius, kCornerRadius, accent.withAlpha(kStrokeAlpha),
                             kLineWidth);
}

}  // namespace kestro
