/*
 * Makes status items that stay in a registry shared with the bar for as long as they live, and
 * looks up symbol images unless their name was removed.
 */
#include "platform/sim/SimStatusBar.h"

#include <algorithm>

#include "platform/SymbolImages.h"

namespace kestro {

SimStatusItem::SimStatusItem(double length, bool hasButton,
                             std::shared_ptr<std::vector<SimStatusItem*>> registry)
    : length_(length), hasButton_(hasButton), registry_(registry) {
    registry->push_back(this);
}

SimStatusItem::~SimStatusItem() {
    // The registry is held weakly, so an item may outlive the bar.
    if (auto list = registry_.lock()) std::erase(*list, this);
}

void SimStatusItem::setImage(std::shared_ptr<Image> image) {
    // Without a button the image is dropped and image() stays null.
    if (hasButton_) image_ = std::move(image);
}

void SimStatusItem::setToolTip(const std::string& toolTip) {
    if (hasButton_) toolTip_ = toolTip;
}

std::unique_ptr<StatusItem> SimStatusBar::statusItem(double length) {
    // Runs before the item exists, so items() does not list it yet.
    if (onItemCreated) onItemCreated();
    return std::make_unique<SimStatusItem>(length, itemsHaveButton_, items_);
}

std::shared_ptr<Image> SimStatusBar::systemSymbol(const std::string& name,
                                                  const std::string& accessibilityDescription) {
    if (missing_.contains(name)) return nullptr;
    return SymbolImages::named(name, accessibilityDescription);
}

}  // namespace kestro
