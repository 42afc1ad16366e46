/*
 * Changes to the rows end in didChange(); calls from the desktop tolerate a missing callback or an
 * index past the end.
 */
#include "platform/Menu.h"

namespace kestro {

void Menu::removeAllItems() {
    items_.clear();
    didChange();
}

void Menu::addItem(MenuItem item) {
    items_.push_back(std::move(item));
    didChange();
}

void Menu::menuWillOpen() {
    if (menuNeedsUpdate_) menuNeedsUpdate_();
}

void Menu::performActionForItem(std::size_t index) {
    if (index >= items_.size()) return;
    const MenuItem item = items_[index];
    if (item.isSeparator || !item.enabled || !item.action) return;
    item.action(item);
}

void Menu::didChange() {
    // Counted first, so an observer that reads revision() already sees the new number.
    ++revision_;
    if (changed_) changed_();
}

}  // namespace kestro
