#include "layout/AXPermission.h"

#include <optional>

#include "layout/FrontmostTracker.h"
#include "platform/Platform.h"
#include "settings/HelpPage.h"

namespace kestro {

namespace {
constexpr double kTerminateDelay = 0.5;
}

bool AXPermission::canControlWindows() {
    const auto pid = FrontmostTracker::shared().targetPID();
    if (!pid) return false;
    auto& ax = Platform::current().accessibility();
    AXValue role;
    return ax.copyAttributeValue(ax.createApplication(*pid), kAXRoleAttribute, role) ==
           kAXErrorSuccess;
}

bool AXPermission::isGranted() {
    return Platform::current().accessibility().isProcessTrusted() || canControlWindows();
}

void AXPermission::openSystemSettings() {
    auto& workspace = Platform::current().workspace();
    if (auto url = workspace.windowControlSettingsURL()) {
        workspace.openURL(*url);
        return;
    }
    // A desktop with no such place of its own: Kestro's page says what window control needs.
    if (auto page = HelpPage::path("window-control")) workspace.openURL(HelpPage::fileURL(*page));
}

void AXPermission::relaunchApp() {
    auto& platform = Platform::current();
    // The new instance needs the shortcuts and the instance socket that this one still holds.
    platform.process().handOverInstance();
    platform.process().launch(platform.process().executablePath(), {});
    platform.mainQueue().asyncAfter(kTerminateDelay,
                                    [] { Platform::current().process().terminate(); });
}

}  // namespace kestro
