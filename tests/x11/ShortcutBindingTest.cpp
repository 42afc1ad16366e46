#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "FaultRig.h"
#include "Files.h"
#include "RigTest.h"
#include "Unwritable.h"

namespace kestro::x11test {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kAltSuper = XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr uint16_t kCtrlAltShift = kCtrlAlt | XCB_MOD_MASK_SHIFT;

// The resident memory of a process in KiB, 0 when it cannot be read.
long residentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string key; status >> key;) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

// Sets the root property any client may set to name openbox's configuration; none removes it.
void setOpenboxConfigFile(X11Rig& rig, const std::optional<std::string>& path) {
    if (path)
        xcb_change_property(rig.connection(), XCB_PROP_MODE_REPLACE, rig.root(),
                            rig.atom("_OB_CONFIG_FILE"), rig.atom("UTF8_STRING"), 8,
                            static_cast<uint32_t>(path->size()), path->data());
    else
        xcb_delete_property(rig.connection(), rig.root(), rig.atom("_OB_CONFIG_FILE"));
    rig.sync();
}

// A folder on a small file system of its own that is full, as a full disk is; its files are
// written before it fills. Not held where this machine lets no tests mount one.
class FullFolder {
public:
    FullFolder(fs::path path, const std::map<std::string, std::string>& files)
        : path_(std::move(path)) {
        fs::create_directories(path_);
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) return;
        mounted_ = true;
        for (const auto& [name, text] : files) writeFile(path_ / name, text, fs::perms(0600));
        std::ofstream filler(path_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size())) {
        }
    }
    ~FullFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;
    bool holds() const { return mounted_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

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

// A choice that cannot be saved is not made: --bind and --bind --reset say why and fail, and the
// keys stay as the file has them.
TEST_F(ShortcutBindingTest, AChoiceThatCannotBeSavedOnAFullDiskFailsAndChangesNothing) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    FullFolder config(
        rig.kestroHome() / ".config/kestro",
        {{"defaults.json",
          R"({"shortcutAlternativesOffered": true, "shortcut.layout.center": "Ctrl+Alt+Shift+C"})"}});
    if (!config.holds()) GTEST_SKIP() << "no file system of the tests' own can be mounted here";
    ASSERT_TRUE(rig.startKestro()) << rig.error();

    auto outcome = run({"--bind", "left-half", "Super+Alt+Left"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("could not be kept"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;
    outcome = run({"--bind", "--reset"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_NE(outcome.err.find("No space left on device"), std::string::npos) << outcome.err;

    const auto table = shortcuts();
    EXPECT_EQ(table.at("left-half"), "Ctrl+Alt+Left active");
    EXPECT_EQ(table.at("center"), "Ctrl+Alt+Shift+C active");
    EXPECT_FALSE(rig.keyIsGrabbedElsewhere(XK_Left, kAltSuper));
}

// Many binds at once: the instance serves eight at a time and the others ask again, so each
// client's exit status says what --shortcuts shows afterwards (3, busy, would mean unchanged).
// A hand edit of the defaults file made while Kestro runs survives all those writes.
TEST_F(ShortcutBindingTest, ParallelBindsEachTellTheTruthAndAHandEditIsKept) {
    ASSERT_NO_FATAL_FAILURE(startOpenboxDesktop(R"({"shortcutAlternativesOffered": true})"));
    const fs::path file = rig_->kestroHome() / ".config/kestro/defaults.json";
    writeFile(file, R"({"shortcutAlternativesOffered": true, "ignoredBundleIDs": ["XTerm"],
                        "laterVersion": {"kept": [1, 2]}})");

    const std::vector<std::string> keys = {"1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",
                                           "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"};
    std::vector<std::string> commands;
    for (const auto& [command, state] : shortcuts()) commands.push_back(command);
    ASSERT_EQ(commands.size(), keys.size());
    std::vector<ChildProcess> clients;
    for (size_t i = 0; i < keys.size(); ++i)
        clients.push_back(rig_->spawnKestro("bind" + std::to_string(i),
                                            {"--bind", commands[i], "Alt+Super+" + keys[i]}));
    std::vector<int> exits;
    for (auto& client : clients) {
        ASSERT_TRUE(client.waitForExit(30s));
        const auto wait = client.waitStatus();
        ASSERT_TRUE(wait && WIFEXITED(*wait));
        exits.push_back(WEXITSTATUS(*wait));
    }
    std::map<int, int> statuses;
    const auto table = shortcuts();
    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        const int status = exits[i];
        ++statuses[status];
        const std::string shown = table.at(commands[i]);
        if (status == 0)
            EXPECT_EQ(shown, "Alt+Super+" + keys[i] + " active");
        else if (status == 1)
            EXPECT_EQ(shown, "Alt+Super+" + keys[i] + " taken");
        else
            EXPECT_EQ(status, 3) << readFile(rig_->outputPath("bind" + std::to_string(i) + ".err"));
        if (status == 3) {
            EXPECT_EQ(shown.find("Alt+Super+"), std::string::npos) << shown;
        }
    }
    std::cout << "parallel binds by exit status:";
    for (const auto& [status, count] : statuses) std::cout << " " << status << ": " << count;
    std::cout << std::endl;

    const auto kept = nlohmann::json::parse(readFile(file));
    EXPECT_EQ(kept["ignoredBundleIDs"], nlohmann::json::parse(R"(["XTerm"])"));
    EXPECT_EQ(kept["laterVersion"], nlohmann::json::parse(R"({"kept": [1, 2]})"));
}

// An openbox configuration that no openbox could read: /dev/zero or a FIFO, named in the root
// property any client may set, or put in place of the user's rc.xml. Each costs Kestro one line
// and nothing else: it starts, answers at once and keeps its memory.
TEST_F(ShortcutBindingTest, OpenboxConfigurationsThatAreNoFilesCostALineEach) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    const fs::path fifo = rig.directory() / "openbox-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path rc = rig.kestroHome() / ".config/openbox/rc.xml";
    fs::create_directories(rc.parent_path());
    fs::create_symlink(fifo, rc);
    // The user's file alone, without the system's to fall back on.
    fs::create_directories(rig.directory() / "xdg");
    rig.addKestroEnvironment("XDG_CONFIG_DIRS=" + (rig.directory() / "xdg").string());
    setOpenboxConfigFile(rig, std::nullopt);
    ASSERT_TRUE(rig.startKestro(R"({"shortcutAlternativesOffered": true})")) << rig.error();
    const std::string refused = " are not read: not a regular file";
    EXPECT_TRUE(rig.waitForKestroLog(rc.string() + refused)) << rig.kestroLog();
    EXPECT_EQ(shortcuts().at("left-half"), "Ctrl+Alt+Left active");
    const long idle = residentKiB(rig.kestro().pid());

    struct Case {
        std::string name;
        std::optional<std::string> property;  // else rc.xml leads to `target`
        fs::path target;
    };
    const std::vector<Case> cases = {
        {"the property names /dev/zero", "/dev/zero", {}},
        {"the property names a FIFO", fifo.string(), {}},
        {"rc.xml is /dev/zero", std::nullopt, "/dev/zero"},
        {"rc.xml is a FIFO", std::nullopt, fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOpenboxConfigFile(rig, c.property);
        if (!c.property) {
            fs::remove(rc);
            fs::create_symlink(c.target, rc);
        }
        const size_t mark = rig.kestroLog().size();
        const auto outcome = run({"--bind", "center", "Ctrl+Alt+Shift+C"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::string log = rig.kestroLog().substr(mark);
        EXPECT_NE(log.find((c.property ? *c.property : rc.string()) + refused), std::string::npos)
            << log;
        const long now = residentKiB(rig.kestro().pid());
        std::cout << c.name << ": kestro " << now << " KiB, " << idle << " KiB before" << std::endl;
        EXPECT_LT(now, idle * 12 / 10);
    }
    EXPECT_EQ(shortcuts().at("center"), "Ctrl+Alt+Shift+C active");
    EXPECT_TRUE(rig.kestro().running());
}

// One gsettings value of 200,000 characters (it stays in dconf, so it is there at every start)
// is passed over with a line; the other bindings of the listing still count.
TEST_F(ShortcutBindingTest, AnOverlongGsettingsValueCostsALineAndTheRestIsRead) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    // The gsettings of a desktop whose dconf holds that value.
    const fs::path bin = rig.directory() / "bin";
    fs::create_directories(bin);
    writeFile(bin / "gsettings", R"(#!/bin/sh
[ "$1 $2" = "list-recursively org.gnome.desktop.wm.keybindings" ] || exit 1
printf "org.gnome.desktop.wm.keybindings switch-to-workspace-1 ['"
head -c 200000 /dev/zero | tr '\0' x
printf "']\norg.gnome.desktop.wm.keybindings switch-to-workspace-left ['<Control><Alt>Left']\n"
)",
              fs::perms(0755));
    fs::create_directories(rig.kestroHome() / ".config/kestro");
    writeFile(rig.kestroHome() / ".config/kestro/defaults.json",
              R"({"shortcutAlternativesOffered": true})");
    const char* path = std::getenv("PATH");
    ASSERT_TRUE(
        startKestroWith(rig, {{"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")},
                              {"XDG_CURRENT_DESKTOP", "GNOME"}}))
        << rig.kestroLog();
    EXPECT_TRUE(rig.waitForKestroLog("switch-to-workspace-1 is longer than 4096 characters"))
        << rig.kestroLog();
    EXPECT_EQ(shortcuts().at("left-half"), "Ctrl+Alt+Left taken");
    std::cout << "kestro with the value read: " << residentKiB(rig.kestro().pid()) << " KiB"
              << std::endl;
    EXPECT_TRUE(rig.kestro().running());
}

}  // namespace
}  // namespace kestro::x11test
