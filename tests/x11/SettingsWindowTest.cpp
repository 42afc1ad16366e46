#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "Files.h"
#include "KestroWindows.h"
#include "TrayDesktopTest.h"

namespace kestro::x11test {
namespace {

namespace fs = std::filesystem;

// The value a JSON text gives `key`, as written (true, false, a quoted string...), or "" when
// the key is not there.
std::string jsonValue(const std::string& json, const std::string& key) {
    std::smatch m;
    const std::regex pattern("\"" + key + "\"\\s*:\\s*(\"[^\"]*\"|[a-z0-9.]+)");
    return std::regex_search(json, m, pattern) ? m[1].str() : std::string();
}

// The settings window driven from outside, as a user does: the tray menu opens it, the mouse
// flips its switches and picks the language.
class SettingsWindowTest : public TrayDesktopTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startTrayDesktop(WindowManagerKind::openbox)); }

    fs::path home() const { return rig_->directory() / "kestro-home"; }
    std::string defaults() const { return readFile(home() / ".config/kestro/defaults.json"); }

    xcb_window_t windowTitled(const std::string& title) { return kestroWindowTitled(*rig_, title); }
    std::string textProperty(xcb_window_t window, const std::string& name) {
        return x11test::textProperty(*rig_, window, name);
    }
    std::pair<int, std::optional<Frame>> traced(const std::string& control) {
        return tracedControl(*rig_, control);
    }

    // `kestro ARGUMENTS` run to its end: its exit status, or -1.
    int runKestro(const std::vector<std::string>& arguments) {
        ChildProcess child = rig_->spawnKestro("cli" + std::to_string(++runs_), arguments);
        if (!child.waitForExit(15s) || !child.waitStatus() || !WIFEXITED(*child.waitStatus()))
            return -1;
        return WEXITSTATUS(*child.waitStatus());
    }
    bool hidden(xcb_window_t window) {
        return rig_->hasState(window, "_NET_WM_STATE_HIDDEN") || !rig_->isViewable(window);
    }
    int runs_ = 0;

    // Clicks the middle of a control of the settings window.
    void clickControl(xcb_window_t window, const std::string& control) {
        const auto middle = controlMiddle(*rig_, window, control);
        ASSERT_TRUE(middle) << "the page never said where " << control << " is";
        ASSERT_TRUE(panel_->click(middle->first, middle->second));
    }
};

// From the tray to the settings and back: the menu opens the window, drag-to-snap is switched
// off and stays off in the defaults, German re-labels the window and the next menu, and launch at
// login writes and removes the desktop's autostart entry.
TEST_F(SettingsWindowTest, TrayOpensSettingsWhoseControlsChangeTheProgram) {
    // Counting up from Quit: About, Help, then Settings.
    ASSERT_NO_FATAL_FAILURE(openMenu());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(panel_->key("Up"));
    ASSERT_TRUE(panel_->key("Return"));
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(
        waitUntil([&] { return (window = windowTitled("Kestro Settings")) != XCB_NONE; }, 10s))
        << "no window titled Kestro Settings";
    ASSERT_TRUE(waitUntil([&] { return traced("switch.dragSnap").second.has_value(); }))
        << rig_->kestroLog();

    EXPECT_NE(jsonValue(defaults(), "dragSnapEnabled"), "false") << "on by default";
    ASSERT_NO_FATAL_FAILURE(clickControl(window, "switch.dragSnap"));
    EXPECT_TRUE(waitUntil([&] { return jsonValue(defaults(), "dragSnapEnabled") == "false"; }))
        << defaults();

    // The list opens on a click; a typed letter finds the entry and Return takes it.
    const int placesBefore = traced("switch.launchAtLogin").first;
    ASSERT_NO_FATAL_FAILURE(clickControl(window, "languagePicker"));
    ASSERT_TRUE(panel_->key("d"));
    ASSERT_TRUE(panel_->key("Return"));
    EXPECT_TRUE(waitUntil([&] { return windowTitled("Kestro-Einstellungen") == window; }))
        << "the title is \"" << textProperty(window, "_NET_WM_NAME") << "\"";
    EXPECT_TRUE(waitUntil([&] { return jsonValue(defaults(), "appLanguage") == "\"de\""; }))
        << defaults();
    EXPECT_EQ(jsonValue(defaults(), "dragSnapEnabled"), "false") << "the language reset a switch";
    // The German labels are longer: the page is laid out again before the next click.
    ASSERT_TRUE(waitUntil([&] { return traced("switch.launchAtLogin").first > placesBefore; }))
        << "the page was not built again in German";

    ASSERT_NO_FATAL_FAILURE(openMenu());
    EXPECT_TRUE(rig_->waitForKestroLog("the last \"Kestro beenden\"")) << rig_->kestroLog();
    ASSERT_TRUE(panel_->key("Escape"));
    ASSERT_TRUE(waitUntil([&] { return !panel_->openMenu().has_value(); }));

    const fs::path entry = home() / ".config/autostart/kestro.desktop";
    ASSERT_FALSE(fs::exists(entry));
    ASSERT_NO_FATAL_FAILURE(clickControl(window, "switch.launchAtLogin"));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(entry); })) << "no autostart entry";
    EXPECT_NE(readFile(entry).find("Exec="), std::string::npos) << readFile(entry);
    ASSERT_NO_FATAL_FAILURE(clickControl(window, "switch.launchAtLogin"));
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(entry); })) << "the entry stayed";
    EXPECT_TRUE(rig_->kestro().running());
}

// Asked for while minimised, by `--settings` or a second launch, the settings window comes back
// shown, in front, with the keyboard. Closed, it is destroyed, and the next request builds anew.
TEST_F(SettingsWindowTest, ARequestBringsBackAMinimisedWindowAndAClosedOneIsDestroyed) {
    ASSERT_EQ(runKestro({"--settings"}), 0);
    xcb_window_t window = XCB_NONE;
    ASSERT_TRUE(
        waitUntil([&] { return (window = windowTitled("Kestro Settings")) != XCB_NONE; }, 10s))
        << "no window titled Kestro Settings";

    for (const auto& request :
         {std::vector<std::string>{"--settings"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(request.empty() ? "second launch" : request[0]);
        // Asked again while it is not done: on a busy machine the toolkit's own activation of
        // the window just shown can reach the window manager after the first request.
        auto lastAsked = std::chrono::steady_clock::now() - 1h;
        ASSERT_TRUE(waitUntil(
            [&] {
                if (rig_->hasState(window, "_NET_WM_STATE_HIDDEN") && !rig_->isViewable(window))
                    return true;
                if (std::chrono::steady_clock::now() - lastAsked > 1s) {
                    rig_->minimize(window);
                    lastAsked = std::chrono::steady_clock::now();
                }
                return false;
            },
            15s))
            << "the window manager did not minimise the window";
        ASSERT_EQ(runKestro(request), 0);
        EXPECT_TRUE(waitUntil([&] { return !hidden(window); })) << "still minimised";
        EXPECT_TRUE(waitUntil([&] { return rig_->activeWindow() == window; }))
            << "not given the keyboard";
        EXPECT_EQ(windowTitled("Kestro Settings"), window)
            << "a new window instead of the same one";
    }

    rig_->close(window);
    EXPECT_TRUE(waitUntil([&] { return !rig_->exists(window); })) << "closed but kept";
    ASSERT_EQ(runKestro({"--settings"}), 0);
    EXPECT_TRUE(waitUntil([&] {
        const xcb_window_t again = windowTitled("Kestro Settings");
        return again != XCB_NONE && again != window;
    })) << "no new settings window";
    EXPECT_TRUE(rig_->kestro().running());
}

}  // namespace
}  // namespace kestro::x11test
