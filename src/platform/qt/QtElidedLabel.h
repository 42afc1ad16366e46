#pragma once

#include <QLabel>

namespace kestro {

// A one-line label that, when narrower than its text, cuts the text with an ellipsis and shows
// the whole of it as a tooltip. It asks for its full width but accepts any down to a few
// characters.
class QtElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit QtElidedLabel(const QString& text, QWidget* parent = nullptr);

    const QString& fullText() const { return fullText_; }
    bool isElided() const { return text() != fullText_; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
};

}  // namespace kestro
