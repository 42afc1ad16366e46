#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/MenuItem.h"

namespace kestro {

// The rows of a menu, kept by the app and shown by the desktop. The desktop asks the delegate to
// bring the rows up to date just before the menu opens, and follows every later change.
class Menu {
public:
    void setAutoenablesItems(bool value) { autoenablesItems_ = value; }
    bool autoenablesItems() const { return autoenablesItems_; }
    void setDelegate(std::function<void()> menuNeedsUpdate) {
        menuNeedsUpdate_ = std::move(menuNeedsUpdate);
    }

    void removeAllItems();
    void addItem(MenuItem item);
    const std::vector<MenuItem>& items() const { return items_; }
    // Counts every change of the rows, so a view can tell whether it shows the current ones.
    uint64_t revision() const { return revision_; }

    // Called by the desktop just before the menu opens.
    void menuWillOpen();
    // Called by the desktop when the user chooses the row at `index`. The item is copied first,
    // so its action may change the menu.
    void performActionForItem(std::size_t index);
    // Called after every change of the rows.
    void setChangeObserver(std::function<void()> observer) { changed_ = std::move(observer); }

private:
    void didChange();

    std::vector<MenuItem> items_;
    bool autoenablesItems_ = true;
    uint64_t revision_ = 0;
    std::function<void()> menuNeedsUpdate_;
    std::function<void()> changed_;
};

}  // namespace kestro
