/*
 * Keeps the whole text in fullText_ and lets the QLabel hold only what fits, worked out again
 * after a resize or a font change.
 */
#include "platform/qt/QtElidedLabel.h"

#include <QEvent>

namespace kestro {

QtElidedLabel::QtElidedLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), fullText_(text) {
    // Ignored lets a layout make the label narrower than sizeHint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setWordWrap(false);
}

QSize QtElidedLabel::minimumSizeHint() const {
    return QSize(10, QLabel::minimumSizeHint().height());
}

QSize QtElidedLabel::sizeHint() const {
    // Measured on fullText_, since the label's own text may already be cut and would make the hint
    // shrink.
    return QSize(fontMetrics().horizontalAdvance(fullText_), QLabel::sizeHint().height());
}

void QtElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void QtElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void QtElidedLabel::elide() {
    const QString shown =
        fontMetrics().elidedText(fullText_, Qt::ElideRight, contentsRect().width());
    if (shown != text()) setText(shown);
    setToolTip(shown == fullText_ ? QString() : fullText_);
}

}  // namespace kestro
