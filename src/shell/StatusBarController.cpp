/*
 * The menu is emptied and refilled at setup, whenever it is about to open and when the language
 * changes, so its titles, shortcuts, permission notice and ignore row reflect the state at that
 * moment. Window rows carry an action's id, which handleAction() turns back into an action for
 * `onAction_`; the fixed rows carry a pointer to the member function they run. Every row's closure
 * reaches the controller through a weak reference to `self_`. setup() must run before the tray
 * item exists or any callback is set.
 */
#include "shell/StatusBarController.h"

#include "input/HotKeyManager.h"
#include "input/KeyCombination.h"
#include "platform/HotKeyService.h"

#include <algorithm>

#include "layout/AXPermission.h"
#include "layout/FrontmostTracker.h"
#include "platform/Platform.h"
#include "settings/AppSettings.h"
#include "settings/L10n.h"
#include "shell/MenuIcon.h"

namespace kestro {

namespace {
constexpr const char* kProductName = "Kestro";
}

// The menu exists from construction, so menu() is usable before setup(), whereas item() returns
// null until then.
StatusBarController::StatusBarController()
    : menu_(std::make_shared<Menu>()), self_(std::make_shared<StatusBarController*>(this)) {}

StatusBarController::~StatusBarController() {
    *self_ = nullptr;
    // The menu is shared and can outlive the controller, so its hook is removed as well as the
    // cell being cleared.
    menu_->setDelegate(nullptr);
}

void StatusBarController::setup(ActionCallback action, Callback openSettings, Callback help,
                                Callback about, Callback quit) {
    onAction_ = std::move(action);
    onSettings_ = std::move(openSettings);
    onHelp_ = std::move(help);
    onAbout_ = std::move(about);
    onQuit_ = std::move(quit);

    auto& bar = Platform::current().statusBar();
    item_ = bar.statusItem(StatusBar::kVariableLength);
    if (item_->hasButton()) {
        auto image = bar.systemSymbol("rectangle.split.2x1", kProductName);
        // The second symbol is tried only when the first is unavailable. Both can be missing, so
        // the template flag is set behind a null check.
        if (!image) image = bar.systemSymbol("rectangle.grid.2x2", kProductName);
        if (image) image->isTemplate = true;
        item_->setImage(image);
        item_->setToolTip(kProductName);
    }

    // With automatic enabling on, AppKit works out each row's state itself and would override the
    // `enabled` values set in rebuildMenu().
    menu_->setAutoenablesItems(false);
    std::weak_ptr<StatusBarController*> weak = self_;
    menu_->setDelegate([weak] {
        if (auto self = weak.lock(); self && *self) (*self)->menuNeedsUpdate();
    });
    item_->setMenu(menu_);
    // Gives the menu its rows before it is first opened.
    rebuildMenu();

    Platform::current().notificationCenter().addObserver(kLanguageDidChangeNotification, [weak] {
        if (auto self = weak.lock(); self && *self) (*self)->rebuildMenu();
    });
}

void StatusBarController::menuNeedsUpdate() {
    rebuildMenu();
}

void StatusBarController::rebuildMenu() {
    // A nested call would empty the menu halfway through the outer fill and leave rows duplicated
    // or out of order.
    if (isRebuilding_) return;
    // Has to be cleared on the way out: an early return added below would turn every later rebuild
    // into a no-op.
    isRebuilding_ = true;
    menu_->removeAllItems();

    // Asked at each rebuild, so the notice disappears at the next one after permission is granted.
    if (!AXPermission::isGranted()) {
        MenuItem notice;
        notice.title = L10n::text("menu.needsPermission");
        notice.enabled = false;
        menu_->addItem(std::move(notice));
        menu_->addItem(
            commandItem("menu.openAccessibility", &StatusBarController::openAccessibility));
        menu_->addItem(MenuItem::separatorItem());
    }

    bool first = true;
    for (const auto& group : WindowAction::menuGroups()) {
        // Separators go between groups, not before the first: three groups get two here, and the
        // one after the loop sets them off from the ignore row.
        if (!first) menu_->addItem(MenuItem::separatorItem());
        first = false;
        for (const auto& action : group) menu_->addItem(makeItem(action));
    }
    menu_->addItem(MenuItem::separatorItem());

    MenuItem ignore;
    // Read once, so that the row's title and its enabled state describe the same application.
    const auto target = FrontmostTracker::shared().targetApplication();
    ignore.title = ignoreTitle(target);
    // The ignore list is keyed by bundle identifier. An application with a name but no identifier
    // is therefore named in a disabled row.
    ignore.enabled = target && target->bundleIdentifier.has_value();
    std::weak_ptr<StatusBarController*> weak = self_;
    ignore.action = [weak](const MenuItem&) {
        if (auto self = weak.lock(); self && *self) (*self)->toggleIgnore();
    };
    menu_->addItem(std::move(ignore));
    menu_->addItem(MenuItem::separatorItem());

    MenuItem settings = commandItem("menu.preferences", &StatusBarController::openSettingsAction);
    // The key equivalent and the displayed text are set separately, here and for quit, so a
    // changed key must be changed in both.
    settings.keyEquivalent.assign(1, ',');
    settings.keyEquivalentModifierMask = kMenuCommandFlag;
    settings.shortcutText = KeyCombination{',', controlKey}.displayText();
    menu_->addItem(std::move(settings));
    menu_->addItem(MenuItem::separatorItem());
    menu_->addItem(commandItem("menu.help", &StatusBarController::helpAction));
    menu_->addItem(commandItem("menu.about", &StatusBarController::aboutAction));
    menu_->addItem(MenuItem::separatorItem());
    MenuItem quit = commandItem("menu.quit", &StatusBarController::quitAction);
    quit.keyEquivalent.assign(1, 'q');
    quit.keyEquivalentModifierMask = kMenuCommandFlag;
    quit.shortcutText = KeyCombination{'q', controlKey}.displayText();
    menu_->addItem(std::move(quit));

    isRebuilding_ = false;
}

MenuItem StatusBarController::commandItem(const std::string& titleKey,
                                          void (StatusBarController::*handler)()) {
    MenuItem item;
    // The title is resolved now and stored as plain text, which is why a language change needs a
    // full rebuild.
    item.title = L10n::text(titleKey);
    std::weak_ptr<StatusBarController*> weak = self_;
    item.action = [weak, handler](const MenuItem&) {
        if (auto self = weak.lock(); self && *self) ((*self)->*handler)();
    };
    return item;
}

MenuItem StatusBarController::makeItem(const WindowAction& action) {
    MenuItem item;
    item.title = action.title();
    // The keys the user has now; a command without any shows none.
    const KeyCombination keys = HotKeyManager::shared().shortcut(action);
    if (!keys.empty()) item.shortcutText = keys.displayText();
    // Only the id travels with the row; handleAction() looks the action up again when the row is
    // chosen.
    item.representedObject = action.id();
    std::weak_ptr<StatusBarController*> weak = self_;
    item.action = [weak](const MenuItem& chosen) {
        if (auto self = weak.lock(); self && *self) (*self)->handleAction(chosen);
    };
    // The display moves have no region within a single screen, so they get the two-panel picture.
    switch (action.kind()) {
        case WindowAction::Kind::nextDisplay:
            item.image = MenuIcon::displayIcon(true);
            break;
        case WindowAction::Kind::previousDisplay:
            item.image = MenuIcon::displayIcon(false);
            break;
        default:
            item.image = MenuIcon::image(action);
    }
    return item;
}

std::string StatusBarController::ignoreTitle(const std::optional<RunningApplication>& target) {
    // An application without a name gets the generic title even if it has an identifier.
    if (!target || !target->localizedName) return L10n::text("menu.ignoreAppGeneric");
    const auto& ignored = AppSettings::shared().ignoredBundleIDs();
    // A missing identifier counts as not ignored, so such an application gets the "menu.ignoreApp"
    // wording.
    const bool isIgnored =
        target->bundleIdentifier &&
        std::find(ignored.begin(), ignored.end(), *target->bundleIdentifier) != ignored.end();
    return L10n::format(isIgnored ? "menu.unignoreApp" : "menu.ignoreApp",
                        {*target->localizedName});
}

void StatusBarController::handleAction(const MenuItem& item) {
    if (!item.representedObject) return;
    // An id that matches no action yields nothing, and the choice is dropped without a call.
    const auto action = WindowAction::withId(*item.representedObject);
    if (action && onAction_) onAction_(*action);
}

void StatusBarController::openAccessibility() {
    AXPermission::openSystemSettings();
}

void StatusBarController::toggleIgnore() {
    // The target is asked for again at the moment of choice, since the row's closure holds no
    // application. The menu is not rebuilt here; the changed title appears at the next rebuild.
    const auto target = FrontmostTracker::shared().targetApplication();
    if (target && target->bundleIdentifier)
        AppSettings::shared().toggleIgnore(*target->bundleIdentifier);
}

void StatusBarController::openSettingsAction() {
    // Calling an empty std::function throws, so this handler and the three after it test theirs
    // first and do nothing before setup().
    if (onSettings_) onSettings_();
}
void StatusBarController::helpAction() {
    if (onHelp_) onHelp_();
}
void StatusBarController::aboutAction() {
    if (onAbout_) onAbout_();
}
void StatusBarController::quitAction() {
    if (onQuit_) onQuit_();
}

}  // namespace kestro
