/*
 * Simulates windows and alerts without a display. The interface owns a list of raw pointers to its
 * live windows, and the windows refer to that list weakly, so either side can be destroyed first.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/UserInterface.h"

namespace kestro {

// A window that only records what is done to it.
class SimAppWindow : public AppWindow {
public:
    // Adds this window to `registry`, which must not be null.
    SimAppWindow(Size contentSize, unsigned styleMask,
                 std::shared_ptr<std::vector<SimAppWindow*>> registry);
    ~SimAppWindow() override;

    void setTitle(const std::string& title) override { title_ = title; }
    std::string title() const override { return title_; }
    void setContentView(std::shared_ptr<View> view) override { content_ = std::move(view); }
    std::shared_ptr<View> contentView() const override { return content_; }
    void center() override { ++centerCount; }
    void makeKeyAndOrderFront() override;
    bool isVisible() const override { return visible_; }

    // What the user's close button does.
    void close() {
        visible_ = false;
        // Gives up the window's share of the view; the window object itself stays alive and
        // listed.
        content_.reset();
    }

    Size contentSize;
    unsigned styleMask;
    int centerCount = 0;
    int orderFrontCount = 0;

private:
    std::string title_;
    std::shared_ptr<View> content_;
    bool visible_ = false;
    std::weak_ptr<std::vector<SimAppWindow*>> registry_;
};

class SimUserInterface : public UserInterface {
public:
    std::unique_ptr<AppWindow> createWindow(Size contentSize, unsigned styleMask) override;
    int runModal(const Alert& alert) override;
    void activateIgnoringOtherApps() override { ++activations; }

    // Windows alive right now, oldest first.
    const std::vector<SimAppWindow*>& windows() const { return *windows_; }
    // Counts every window made, so unlike windows() it does not shrink when one is destroyed.
    int windowsCreated = 0;
    // Copies of the alerts passed to runModal(), in order.
    std::vector<Alert> alerts;
    int activations = 0;

private:
    std::shared_ptr<std::vector<SimAppWindow*>> windows_ =
        std::make_shared<std::vector<SimAppWindow*>>();
};

}  // namespace kestro
