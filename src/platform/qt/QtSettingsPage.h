#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <memory>

#include "settings_window/SettingsView.h"

namespace kestro {

class View;

// Draws the settings page model with Qt Widgets at the page's fixed size and hands the user's
// input back to it. Whenever the model says it changed, the whole widget tree is built again
// from it on the next turn of the event loop (never inside the signal that caused the change), so
// a language change re-labels everything at once.
class QtSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit QtSettingsPage(std::shared_ptr<SettingsView> model, QWidget* parent = nullptr);
    ~QtSettingsPage() override;

    // A page for a SettingsView; null for any other view.
    static QWidget* render(const std::shared_ptr<View>& view);

    const std::shared_ptr<SettingsView>& model() const { return model_; }
    // Builds the widgets from the model now.
    void rebuild();

    // The fonts and colours behind the model's roles, after the application's own font and the
    // palette.
    static QFont font(SettingsView::TextStyle style, bool bold = false);
    static QColor color(SettingsView::ColorRole role, const QPalette& palette);

    // Sizes of the page's pieces, in device-independent pixels.
    static constexpr int kHeaderSymbol = 32;
    static constexpr int kCellFontPixels = 12;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // While a shortcut row waits for its keys, every key press comes here (see rebuild).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void scheduleRebuild();
    void fitWrappedTexts();
    void traceControls();
    // Holds the keyboard while a row records, so that neither the desktop's shortcuts nor
    // Kestro's own act on the keys being recorded.
    void followRecording();

    std::shared_ptr<SettingsView> model_;
    QWidget* body_ = nullptr;
    bool rebuildPending_ = false;
    bool keyboardGrabbed_ = false;
};

}  // namespace kestro
