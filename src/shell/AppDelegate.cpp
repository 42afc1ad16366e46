/*
 * Launch connects the menu, the hot keys and drag snapping, then opens the settings window unasked
 * if window control is not granted or default keys are taken. The menu's settings, help and about
 * rows, the delayed opening and the language observer outlive a single call, so they hold a weak
 * reference to `self_` and look for the delegate each time they run. Window commands and quitting
 * bypass the delegate and go straight to shared services. All ways of showing settings end in
 * openSettings(), which keeps at most one window in `settingsWindow_`.
 */
#include "shell/AppDelegate.h"

#include <cstdio>

#include "input/DragSnapMonitor.h"
#include "input/HotKeyManager.h"
#include "layout/AXPermission.h"
#include "layout/FrontmostTracker.h"
#include "layout/WindowManager.h"
#include "platform/Platform.h"
#include "settings/L10n.h"
#include "settings_window/SettingsTabState.h"
#include "settings_window/SettingsTabView.h"

namespace kestro {

namespace {

constexpr double kOpenSettingsDelay = 0.4;
constexpr const char* kFallbackVersion = "0.2";

// Runs `work` with the delegate if it still exists.
auto withDelegate(const std::shared_ptr<AppDelegate*>& self, void (AppDelegate::*work)()) {
    // Both tests below are needed: the lock fails once the cell is freed, while a cell that
    // something still holds contains null after the destructor has begun.
    std::weak_ptr<AppDelegate*> weak = self;
    return [weak, work] {
        if (auto alive = weak.lock(); alive && *alive) ((*alive)->*work)();
    };
}

}  // namespace

AppDelegate::AppDelegate() : self_(std::make_shared<AppDelegate*>(this)) {}

// Runs before the members are destroyed, so a callback fired during their teardown finds null
// instead of a half-destroyed delegate.
AppDelegate::~AppDelegate() {
    *self_ = nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
    auto& platform = Platform::current();
    // Started ahead of the status bar, whose setup builds the menu and asks this tracker for the
    // target application.
    FrontmostTracker::shared().start();

    // Asked once: nothing of the launch below changes the answer. `granted` is what
    // AXPermission::isGranted() would say.
    const bool processTrusted = platform.accessibility().isProcessTrusted();
    const bool probe = AXPermission::canControlWindows();
    // Either answer suffices. With the process untrusted but the probe succeeding, the log below
    // reads trusted=1 axProbe=1, because it prints this combined value.
    const bool granted = processTrusted || probe;
    char line[96];
    std::snprintf(line, sizeof line, "Kestro: launched pid=%d trusted=%d axProbe=%d",
                  platform.process().processIdentifier(), granted ? 1 : 0, probe ? 1 : 0);
    platform.systemLog().log(line);

    if (!granted) platform.accessibility().isProcessTrustedWithOptions(true);

    std::weak_ptr<AppDelegate*> weak = self_;
    statusBar_.setup(
        [](const WindowAction& action) { WindowManager::shared().perform(action, std::nullopt); },
        withDelegate(self_, &AppDelegate::openSettings),
        withDelegate(self_, &AppDelegate::showHelp), withDelegate(self_, &AppDelegate::showAbout),
        [] { Platform::current().process().terminate(); });

    auto& hotKeys = HotKeyManager::shared();
    hotKeys.start();
    hotKeys.setEnabled(AppSettings::shared().hotKeysEnabled());
    DragSnapMonitor::shared().start();

    // Delivers the current value at once; the manager ignores it, being in that state already.
    cancellables_.push_back(AppSettings::shared().observeHotKeysEnabled(
        [](bool enabled) { HotKeyManager::shared().setEnabled(enabled); }));

    // The window's title follows the language, a moment after the announcement.
    platform.notificationCenter().addObserver(kLanguageDidChangeNotification, [weak] {
        if (auto alive = weak.lock(); !alive || !*alive) return;
        // The delegate can go between the announcement and this queued run, hence the second
        // check. The window is looked up only now, so one replaced meanwhile is not touched.
        Platform::current().mainQueue().async([weak] {
            auto alive = weak.lock();
            if (!alive || !*alive) return;
            if (AppWindow* window = (*alive)->settingsWindow_.get())
                window->setTitle(L10n::text("settings.windowTitle"));
        });
    });

    // On a first start where default keys are taken, the settings window offers free ones: the
    // user decides there.
    if (!granted || hotKeys.shouldOfferAlternatives())
        platform.mainQueue().asyncAfter(kOpenSettingsDelay,
                                        withDelegate(self_, &AppDelegate::openSettings));
}

bool AppDelegate::applicationShouldHandleReopen(bool) {
    openSettings();
    return true;
}

void AppDelegate::openSettings() {
    auto& ui = Platform::current().userInterface();
    // A closed window may still be held here, so a non-null pointer is not enough to reuse it.
    if (settingsWindow_ && settingsWindow_->isVisible()) {
        settingsWindow_->makeKeyAndOrderFront();
        ui.activateIgnoringOtherApps();
        return;
    }
    auto window = ui.createWindow(SettingsView::size,
                                  kWindowTitled | kWindowClosable | kWindowMiniaturizable);
    window->setTitle(L10n::text("settings.windowTitle"));
    // The view is new with each window, but the tab state is shared and carries over from the
    // previous one.
    window->setContentView(std::make_shared<SettingsTabView>(SettingsTabState::shared()));
    window->center();
    window->makeKeyAndOrderFront();
    ui.activateIgnoringOtherApps();
    // Stored last: the assignment destroys the earlier window, by which time its successor is
    // already on screen.
    settingsWindow_ = std::move(window);
}

void AppDelegate::showAlert(const std::string& title, const std::string& message) {
    auto& ui = Platform::current().userInterface();
    // Has to precede runModal(), which does not return until the user has dismissed the message.
    ui.activateIgnoringOtherApps();
    Alert alert;
    alert.messageText = title;
    alert.informativeText = message;
    alert.style = Alert::Style::informational;
    alert.buttons = {L10n::text("alert.ok")};
    ui.runModal(alert);
}

void AppDelegate::showHelp() {
    showAlert(L10n::text("help.title"), L10n::text("help.body"));
}

void AppDelegate::showAbout() {
    const std::string version =
        Platform::current().resources().shortVersion().value_or(kFallbackVersion);
    showAlert(L10n::text("about.title"),
              L10n::text("about.body") + "\n\n" + L10n::format("app.version", {version}));
}

}  // namespace kestro
