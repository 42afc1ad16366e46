#include "layout/AXPermission.h"

#include <optional>
#include <string>

#include "layout/FrontmostTracker.h"
#include "platform/Platform.h"
#include "settings/HelpPage.h"

namespace kestro {

namespace {

// A new instance gets 5 s to come up and answer; it is looked for every 0.1 s.
constexpr double kTakeOverPoll = 0.1;
constexpr int kTakeOverPolls = 50;

void log(const std::string& line) {
    Platform::current().systemLog().log(line);
}

// Nobody came for the instance: this process goes on being it.
void keepRunning(const std::string& why) {
    auto& process = Platform::current().process();
    if (process.takeBackInstance()) {
        log("Kestro: " + why + "; this instance keeps running");
        return;
    }
    // The new one took the lock after all: it is the instance now.
    process.terminate();
}

// Ends this process once the new instance answers, or keeps it when none does in time.
void awaitSuccessor(int polls) {
    auto& process = Platform::current().process();
    if (process.instanceRunsElsewhere()) {
        process.terminate();
        return;
    }
    if (polls >= kTakeOverPolls) {
        keepRunning("the new instance did not come up");
        return;
    }
    Platform::current().mainQueue().asyncAfter(kTakeOverPoll,
                                               [polls] { awaitSuccessor(polls + 1); });
}

}  // namespace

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

WindowControlObstacle AXPermission::obstacle() {
    if (isGranted()) return WindowControlObstacle::none;
    const auto obstacle = Platform::current().accessibility().windowControlObstacle();
    // The desktop names nothing, yet windows cannot be read: the general answer.
    return obstacle == WindowControlObstacle::none ? WindowControlObstacle::noWindowManager
                                                   : obstacle;
}

const char* AXPermission::describe(WindowControlObstacle obstacle) {
    switch (obstacle) {
        case WindowControlObstacle::none:
            return "window control available";
        case WindowControlObstacle::noWindowManager:
            break;
        case WindowControlObstacle::scriptNotLoaded:
            return "KWin has not loaded Kestro's script";
        case WindowControlObstacle::extensionNeedsLogin:
            return "Kestro's GNOME Shell extension loads at the next login: log out and back in";
        case WindowControlObstacle::extensionOff:
            return "Kestro's GNOME Shell extension is switched off: switch it on in the Extensions "
                   "app or run gnome-extensions enable kestro@kestro.io";
        case WindowControlObstacle::extensionMissing:
            return "Kestro's GNOME Shell extension is missing or failed to load: install Kestro "
                   "again, then log out and back in";
        case WindowControlObstacle::busNameTaken:
            return "another program holds Kestro's name on the session bus (Kestro's log names "
                   "it); Kestro takes the name as soon as it is free";
    }
    return "no window manager";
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
    auto& process = Platform::current().process();
    const std::string executable = process.executablePath();
    // The new instance needs the shortcuts and the instance socket that this one still holds.
    process.handOverInstance();
    if (executable.empty() || !process.launch(executable, {})) {
        keepRunning("could not start " + (executable.empty() ? "a new instance" : executable));
        return;
    }
    awaitSuccessor(0);
}

}  // namespace kestro
