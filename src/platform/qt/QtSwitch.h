#pragma once

#include <QAbstractButton>

namespace kestro {

// An on/off switch with its label beside it: a rounded track with a round knob that sits on the
// right, on the accent colour, when on. Space toggles it when it has the keyboard. A long label
// wraps under itself, so the switch grows in height instead of cutting it.
class QtSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit QtSwitch(const QString& label, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static constexpr int kTrackWidth = 32;
    static constexpr int kTrackHeight = 18;
    static constexpr int kGap = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // Where the label goes in a switch `width` wide.
    QRect labelRect(int width) const;
};

}  // namespace kestro
