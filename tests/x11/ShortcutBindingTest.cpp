#include <sys/wait.h>

#include <regex>
#include <sstream>

#include "Files.h"
#include "RigTest.h"

namespace kestro::x11test {
namespace {

constexpr uint16_t kAltSuper = XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr uint16_t kCtrlAltShift = kCtrlAlt | XCB_MOD_MASK_SHIFT;

// `kestro --shortcuts`, `--bind` and `--bind --reset` against a running instance on openbox.
class ShortcutBindingTest : public RigTest {
protected:
    struct Outcome {
        int status = -1;  // exit status, -1 when it did not exit by itself
        std::string out, err;
    };

    Outcome run(const std::vector<std::string>& arguments) {
        const std::string name = "cli" + std::to_string(++runs_);
        ChildProcess child = rig_->spawnKestro(name, arguments);
        Outcome outcome;
        if (child.waitForExit(15s) && child.waitStatus() && WIFEXITED(*child.waitStatus()))
            outcome.status = WEXITSTATUS(*child.waitStatus());
        outcome.out = readFile(rig_->outputPath(name + ".out"));
        outcome.err = readFile(rig_->outputPath(name + ".err"));
        return outcome;
    }

    // The listing as command -> "keys state"; checks that every line has exactly its three
    // fields and a known state.
    std::map<std::string, std::string> shortcuts() {
        const auto outcome = run({"--shortcuts"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::map<std::string, std::string> table;
        std::istringstream in(outcome.out);
        std::string line;
        static const std::regex format("^([a-z-]+) +([^ ]+) +(active|taken|none)$");
        while (std::getline(in, line)) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(line, m, format)) << "'" << line << "'";
            if (m.size() == 4) table[m[1]] = m[2].str() + " " + m[3].str();
        }
        EXPECT_EQ(table.size(), 18u) << outcome.out;
        return table;
    }

    xcb_window_t activeXlogo() {
        const xcb_window_t window = startXlogo();
        if (window != XCB_NONE) {
            EXPECT_TRUE(rig_->activate(window));
        }
        return window;
    }

    int runs_ = 0;
};

TEST_F(ShortcutBindingTest, ListsEveryCommandWithItsKeysAndState) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    const auto table = shortcuts();
    const std::map<std::string, std::string> some = {
        {"left-half", "Ctrl+Alt+Left active"},           {"top-left", "Ctrl+Alt+U active"},
        {"next-display", "Ctrl+Alt+Super+Right active"}, {"maximize", "Ctrl+Alt+Return active"},
        {"restore", "Ctrl+Alt+BackSpace active"},
    };
    for (const auto& [command, expected] : some) EXPECT_EQ(table.at(command), expected);
}

// A rebound command works from its new keys and no longer from the old ones; `none` lets go;
// keys another client holds stay chosen, listed as taken, with status 1; unknown names are 2;
// the reset brings every default back.
TEST_F(ShortcutBindingTest, BindMovesNoneReleasesTakenKeysFailAndResetRestores) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    const xcb_window_t window = activeXlogo();
    ASSERT_NE(window, XCB_NONE);
    const auto before = rig_->visibleFrame(window);
    ASSERT_TRUE(before);

    auto outcome = run({"--bind", "left-half", "Super+Alt+Left"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(shortcuts().at("left-half"), "Alt+Super+Left active");
    EXPECT_FALSE(rig_->keyIsGrabbedElsewhere(XK_Left, kCtrlAlt)) << "the old keys are still held";
    ASSERT_TRUE(rig_->activate(window));
    rig_->press(XK_Left, kAltSuper);
    EXPECT_TRUE(frameBecomes(window, expectedRegion("leftHalf", kWorkArea, kHeight)));

    outcome = run({"--bind", "center", "none"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(shortcuts().at("center"), "none none");
    EXPECT_FALSE(rig_->keyIsGrabbedElsewhere(XK_c, kCtrlAlt));

    ASSERT_TRUE(rig_->grabKey(XK_u, kCtrlAltShift, /*keep=*/true));
    outcome = run({"--bind", "top-left", "Ctrl+Alt+Shift+U"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("taken"), std::string::npos) << outcome.err;
    EXPECT_EQ(shortcuts().at("top-left"), "Ctrl+Alt+Shift+U taken");

    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--bind", "left-half", "Ctrl+Banana"},
                                               {"--bind", "sideways", "Ctrl+Alt+S"},
                                               {"--bind", "left-half", "U"}}) {
        SCOPED_TRACE(bad[1] + " " + bad[2]);
        EXPECT_EQ(run(bad).status, 2);
    }

    outcome = run({"--bind", "--reset"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const auto table = shortcuts();
    EXPECT_EQ(table.at("left-half"), "Ctrl+Alt+Left active");
    EXPECT_EQ(table.at("center"), "Ctrl+Alt+C active");
    EXPECT_EQ(table.at("top-left"), "Ctrl+Alt+U active");
    EXPECT_FALSE(rig_->keyIsGrabbedElsewhere(XK_Left, kAltSuper));
    ASSERT_TRUE(rig_->activate(window));
    rig_->press(XK_c, kCtrlAlt);
    EXPECT_TRUE(frameBecomes(window, expectedRegion("center", kWorkArea, kHeight)));
    EXPECT_TRUE(rig_->kestro().running());
}

TEST_F(ShortcutBindingTest, ABindingSurvivesARestart) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop());
    auto outcome = run({"--bind", "maximize", "Ctrl+Alt+Shift+Return"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    rig_->kestro().terminate();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    EXPECT_EQ(shortcuts().at("maximize"), "Ctrl+Alt+Shift+Return active");
    const xcb_window_t window = activeXlogo();
    ASSERT_NE(window, XCB_NONE);
    rig_->press(XK_Return, kCtrlAltShift);
    EXPECT_TRUE(frameBecomes(window, expectedRegion("maximize", kWorkArea, kHeight)));
    EXPECT_FALSE(rig_->keyIsGrabbedElsewhere(XK_Return, kCtrlAlt));
}

// Keys the desktop binds in its own settings are left to it even where a grab of Kestro's would
// succeed: listed as taken, never grabbed, and --bind to them fails. Here an XFCE session whose
// settings Kestro reads from the user's xfconf file (no xfconfd to ask).
TEST_F(ShortcutBindingTest, KeysTheDesktopBindsAreLeftToIt) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    const auto channel =
        rig.kestroHome() / ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-keyboard-shortcuts.xml";
    std::filesystem::create_directories(channel.parent_path());
    writeFile(channel,
              R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="commands" type="empty">
    <property name="custom" type="empty">
      <property name="&lt;Primary&gt;&lt;Alt&gt;t" type="string" value="exo-open --launch TerminalEmulator"/>
    </property>
  </property>
  <property name="xfwm4" type="empty">
    <property name="custom" type="empty">
      <property name="&lt;Primary&gt;&lt;Alt&gt;Left" type="string" value="left_workspace_key"/>
    </property>
  </property>
</channel>
)");
    rig.addKestroEnvironment("XDG_CURRENT_DESKTOP=XFCE");
    ASSERT_TRUE(rig.startKestro(R"({"shortcutAlternativesOffered": true})")) << rig.error();

    const auto table = shortcuts();
    EXPECT_EQ(table.at("left-half"), "Ctrl+Alt+Left taken");
    EXPECT_EQ(table.at("right-two-thirds"), "Ctrl+Alt+T taken");
    EXPECT_EQ(table.at("right-half"), "Ctrl+Alt+Right active");
    for (uint32_t keysym : {uint32_t{XK_Left}, uint32_t{XK_t}})
        EXPECT_TRUE(rig.grabKey(keysym, kCtrlAlt, /*keep=*/false)) << "kestro holds " << keysym;
    EXPECT_TRUE(rig.waitForKestroLog("left_workspace_key"));

    const auto outcome = run({"--bind", "right-half", "Ctrl+Alt+T"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("XFCE"), std::string::npos) << outcome.err;
    EXPECT_TRUE(rig.grabKey(XK_t, kCtrlAlt, /*keep=*/false));
}

}  // namespace
}  // namespace kestro::x11test
