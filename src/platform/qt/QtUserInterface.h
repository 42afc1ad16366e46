#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "platform/UserInterface.h"

namespace kestro {

// Draws one kind of the app's views as a widget; null when the view is of another kind.
using QtViewRenderer = std::function<QWidget*(const std::shared_ptr<View>& view)>;
// Gives a shown top-level window the keyboard the way the desktop needs it, beyond the toolkit's
// own request.
using QtWindowActivator = std::function<void(QWidget* window)>;

// A top-level Qt window holding one rendered view. Closing it lets go of everything: a moment
// after the close the widgets, the native window and the view are destroyed and the memory they
// held goes back to the system, so a window seldom open costs nothing while it is not.
class QtAppWindow : public AppWindow {
public:
    QtAppWindow(Size contentSize, unsigned styleMask, const std::vector<QtViewRenderer>* renderers,
                const QtWindowActivator* activator = nullptr);
    ~QtAppWindow() override;

    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setContentView(std::shared_ptr<View> view) override;
    std::shared_ptr<View> contentView() const override { return view_; }
    void center() override;
    void makeKeyAndOrderFront() override;
    bool isVisible() const override;

    // Null once the window has been closed and let go.
    QWidget* widget() const { return window_.get(); }

private:
    void release();

    std::unique_ptr<QWidget> window_;
    std::shared_ptr<View> view_;
    const std::vector<QtViewRenderer>* renderers_;
    const QtWindowActivator* activator_;
};

class QtUserInterface : public UserInterface {
public:
    std::unique_ptr<AppWindow> createWindow(Size contentSize, unsigned styleMask) override;
    int runModal(const Alert& alert) override;
    void activateIgnoringOtherApps() override;

    void addRenderer(QtViewRenderer renderer) { renderers_.push_back(std::move(renderer)); }
    void setActivator(QtWindowActivator activator) { activator_ = std::move(activator); }

private:
    std::vector<QtViewRenderer> renderers_;
    QtWindowActivator activator_;
};

}  // namespace kestro
