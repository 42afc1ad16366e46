#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/StatusBar.h"

namespace kestro {

// A status item that only records what is done to it.
class SimStatusItem : public StatusItem {
public:
    SimStatusItem(double length, bool hasButton,
                  std::shared_ptr<std::vector<SimStatusItem*>> registry);
    ~SimStatusItem() override;

    bool hasButton() const override { return hasButton_; }
    void setImage(std::shared_ptr<Image> image) override;
    std::shared_ptr<Image> image() const override { return image_; }
    void setToolTip(const std::string& toolTip) override;
    void setMenu(std::shared_ptr<Menu> menu) override { menu_ = std::move(menu); }

    double length() const { return length_; }
    const std::string& toolTip() const { return toolTip_; }
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    // What the desktop does when the user opens the menu: the delegate updates the rows.
    void openMenu() {
        if (menu_) menu_->menuWillOpen();
    }

private:
    double length_;
    bool hasButton_;
    std::shared_ptr<Image> image_;
    std::string toolTip_;
    std::shared_ptr<Menu> menu_;
    std::weak_ptr<std::vector<SimStatusItem*>> registry_;
};

class SimStatusBar : public StatusBar {
public:
    std::unique_ptr<StatusItem> statusItem(double length) override;
    std::shared_ptr<Image> systemSymbol(const std::string& name,
                                        const std::string& accessibilityDescription) override;

    // Symbols the simulated desktop lacks.
    void removeSymbol(const std::string& name) { missing_.insert(name); }
    // Whether new items get a button.
    void setItemsHaveButton(bool value) { itemsHaveButton_ = value; }
    // Items alive right now, oldest first.
    const std::vector<SimStatusItem*>& items() const { return *items_; }
    SimStatusItem* lastItem() const { return items_->empty() ? nullptr : items_->back(); }
    // Called as each item is made, so a test can see what had happened by then.
    std::function<void()> onItemCreated;

private:
    std::set<std::string> missing_;
    bool itemsHaveButton_ = true;
    std::shared_ptr<std::vector<SimStatusItem*>> items_ =
        std::make_shared<std::vector<SimStatusItem*>>();
};

}  // namespace kestro
