#include "platform/qt/QtSwitch.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace kestro {

namespace {
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
}

QtSwitch::QtSwitch(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed, QSizePolicy::CheckBox);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QRect QtSwitch::labelRect(int width) const {
    const int x = kTrackWidth + kGap;
    return QRect(x, 0, std::max(1, width - x), 100000);
}

QSize QtSwitch::sizeHint() const {
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int width = kTrackWidth + kGap + textWidth + 2;
    return QSize(width, heightForWidth(width));
}

QSize QtSwitch::minimumSizeHint() const {
    return QSize(kTrackWidth + kGap + fontMetrics().averageCharWidth() * 8, kTrackHeight + 2);
}

int QtSwitch::heightForWidth(int width) const {
    const QRect text = fontMetrics().boundingRect(labelRect(width), kTextFlags, this->text());
    return std::max(kTrackHeight + 2, text.height());
}

bool QtSwitch::hitButton(const QPoint& pos) const {
    // The label is part of the switch, as a check box's is.
    return rect().contains(pos);
}

void QtSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool enabled = isEnabled();
    const QRectF track(1, (height() - kTrackHeight) / 2.0, kTrackWidth - 2, kTrackHeight);

    // Off, the track is the text colour faded into the window's, so that it stands out from the
    // window in a light palette and in a dark one alike.
    const QColor ink = pal.color(QPalette::WindowText), paper = pal.color(QPalette::Window);
    const auto mix = [](int a, int b) { return (a * 2 + b * 3) / 5; };
    QColor fill = isChecked() ? pal.color(QPalette::Highlight)
                              : QColor(mix(ink.red(), paper.red()), mix(ink.green(), paper.green()),
                                       mix(ink.blue(), paper.blue()));
    if (!enabled) fill.setAlphaF(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);

    const double knob = track.height() - 4;
    const double knobX = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    // The knob is light in every palette, as a switch's is; a dark palette's base colour would
    // vanish into the track.
    QColor knobColor = Qt::white;
    if (!enabled) knobColor = knobColor.darker(105);
    p.setBrush(knobColor);
    p.setPen(QPen(pal.color(QPalette::Shadow).lighter(200), 0.5));
    p.drawEllipse(QRectF(knobX, track.top() + 2, knob, knob));

    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal.color(QPalette::Highlight), 1.5));
        p.drawRoundedRect(track.adjusted(-1.5, -1.5, 1.5, 1.5), track.height() / 2 + 1.5,
                          track.height() / 2 + 1.5);
    }

    p.setPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    QRect label = labelRect(width());
    label.setHeight(height());
    p.drawText(label, kTextFlags, text());
}

}  // namespace kestro
