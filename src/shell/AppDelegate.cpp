#include "shell/AppDelegate.h"

#include <cstdio>

#include "input/DragSnapMonitor.h"
#include "input/HotKeyManager.h"
#include "layout/AXPermission.h"
#include "layout/FrontmostTracker.h"
#include "layout/WindowManager.h"
#include "platform/Platform.h"

namespace kestro {

void AppDelegate::applicationDidFinishLaunching() {
    auto& platform = Platform::current();
    FrontmostTracker::shared().start();

    const bool processTrusted = platform.accessibility().isProcessTrusted();
    const bool trusted = processTrusted || AXPermission::canControlWindows();
    const bool probe = AXPermission::canControlWindows();
    char line[96];
    std::snprintf(line, sizeof line, "Kestro: launched pid=%d trusted=%d axProbe=%d",
                  platform.process().processIdentifier(), trusted ? 1 : 0, probe ? 1 : 0);
    platform.systemLog().log(line);

    if (!platform.accessibility().isProcessTrusted() && !AXPermission::canControlWindows())
        platform.accessibility().isProcessTrustedWithOptions(true);

    statusBar_.setup(
        [](const WindowAction& action) { WindowManager::shared().perform(action, std::nullopt); },
        nullptr, nullptr, nullptr, [] { Platform::current().process().terminate(); });

    auto& hotKeys = HotKeyManager::shared();
    hotKeys.start();
    hotKeys.setEnabled(AppSettings::shared().hotKeysEnabled());
    DragSnapMonitor::shared().start();

    // Delivers the current value at once; the manager ignores it, being in that state already.
    cancellables_.push_back(AppSettings::shared().observeHotKeysEnabled(
        [](bool enabled) { HotKeyManager::shared().setEnabled(enabled); }));
}

}  // namespace kestro
