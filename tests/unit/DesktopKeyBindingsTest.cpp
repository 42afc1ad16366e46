/*
 * Checks how the key bindings of several desktops are turned into one list of key combination and
 * action name. The first tests feed text in each desktop's own format to the parsers of
 * DesktopKeyBindings: single key strings, XFCE's XML and query output, gsettings listings and
 * openbox's rc file. The later ones cover the way to that text: readDesktopFile, which decides
 * what may be read from disk, and DesktopBindingsReader, which runs a read under a deadline and
 * keeps the previous result when it is late.
 */
#include "platform/desktop/DesktopKeyBindings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Files.h"
#include "platform/HotKeyService.h"
#include "platform/desktop/DesktopBindingsReader.h"
#include "platform/desktop/DesktopFile.h"

namespace kestro {
namespace {

// Modifiers go by the names controlKey, optionKey, cmdKey and shiftKey; in the cases below Alt
// maps to optionKey and Super to cmdKey.
constexpr uint32_t kCtrlAlt = controlKey | optionKey;
// X11 keysyms, the numbering a KeyCombination uses for its key; letters are their lower-case
// character code.
constexpr uint32_t kLeft = 0xff51, kRight = 0xff53, kPageDown = 0xff56;

TEST(DesktopKeyBindingsTest, ReadsAcceleratorsAndOpenboxKeys) {
    struct Case {
        const char* text;
        // Selects the parser: openbox writes "C-A-Left" where the others write
        // "<Control><Alt>Left".
        bool openbox;
        std::optional<KeyCombination> keys;
    };
    // Different spellings must meet in one value: Primary and Control, Super and Mod4, "T" and
    // "t". In "C--" the first dash separates and the second is the key itself, the same as
    // "C-minus". An unknown modifier, a media key, a plain word or an unclosed bracket gives no
    // combination rather than a partial one.
    const std::vector<Case> cases = {
        {"<Primary><Alt>Left", false, KeyCombination{kLeft, kCtrlAlt}},
        {"<Control><Alt>t", false, KeyCombination{'t', kCtrlAlt}},
        {"<Primary><Alt>T", false, KeyCombination{'t', kCtrlAlt}},
        {"<Super>d", false, KeyCombination{'d', cmdKey}},
        {"<Mod4><Shift>Right", false, KeyCombination{kRight, cmdKey | shiftKey}},
        {"<Shift><Alt>Page_Down", false, KeyCombination{kPageDown, optionKey | shiftKey}},
        {"<Hyper>x", false, std::nullopt},
        {"XF86Mail", false, std::nullopt},
        {"disabled", false, std::nullopt},
        {"<Primary", false, std::nullopt},
        {"C-A-Left", true, KeyCombination{kLeft, kCtrlAlt}},
        {"W-d", true, KeyCombination{'d', cmdKey}},
        {"S-A-Tab", true, KeyCombination{0xff09, optionKey | shiftKey}},
        {"C-minus", true, KeyCombination{'-', controlKey}},
        {"C--", true, KeyCombination{'-', controlKey}},
        {"W-e x", true, KeyCombination{'e', cmdKey}},  // a chain: openbox grabs its first key
        {"H-Left", true, std::nullopt},
        {"C-A-XF86AudioPlay", true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.openbox ? DesktopKeyBindings::fromOpenboxKey(c.text)
                            : DesktopKeyBindings::fromAccelerator(c.text),
                  c.keys);
    }
}

// XFCE keeps the bindings in force under "custom" once the user has changed any; until then its
// system file's "default" ones apply. Each group decides for itself.
TEST(DesktopKeyBindingsTest, ReadsXfcesChannelFromItsFileAndFromXfconfQuery) {
    // "commands" has no custom group, so its defaults count. "xfwm4" has one, so its default
    // Ctrl+Alt+Left must not appear. The nested startup-notify and the override flag are
    // properties too, but not bindings.
    const std::string systemFile = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-keyboard-shortcuts" version="1.0">
  <property name="commands" type="empty">
    <property name="default" type="empty">
      <property name="&lt;Primary&gt;&lt;Alt&gt;t" type="string" value="exo-open --launch TerminalEmulator"/>
      <property name="&lt;Alt&gt;F2" type="string" value="xfce4-appfinder --collapsed">
        <property name="startup-notify" type="bool" value="true"/>
      </property>
      <property name="XF86Mail" type="string" value="exo-open --launch MailReader"/>
    </property>
  </property>
  <property name="xfwm4" type="empty">
    <property name="default" type="empty">
      <property name="&lt;Primary&gt;&lt;Alt&gt;Left" type="string" value="left_workspace_key"/>
      <property name="&lt;Primary&gt;&lt;Alt&gt;d" type="string" value="show_desktop_key"/>
    </property>
    <property name="custom" type="empty">
      <property name="&lt;Primary&gt;&lt;Alt&gt;d" type="string" value="show_desktop_key"/>
      <property name="override" type="bool" value="true"/>
    </property>
  </property>
</channel>
)";
    const std::vector<DesktopKeyBinding> expected = {
        {{'t', kCtrlAlt}, "exo-open --launch TerminalEmulator"},
        {{0xffbf, optionKey}, "xfce4-appfinder --collapsed"},
        {{'d', kCtrlAlt}, "show_desktop_key"},  // the user freed Ctrl+Alt+Left
    };
    EXPECT_EQ(DesktopKeyBindings::fromXfconfXml(systemFile), expected);

    // The same rule in the form of a flat listing. Here both groups have custom entries, so
    // Alt+F2, which stands under default alone, drops out, and Ctrl+Alt+T is reported once
    // although it is listed twice.
    const std::string query =
        "/commands/default/<Alt>F2                   xfce4-appfinder --collapsed\n"
        "/commands/default/<Alt>F2/startup-notify    true\n"
        "/commands/default/<Primary><Alt>t           exo-open --launch TerminalEmulator\n"
        "/commands/custom/<Primary><Alt>t            exo-open --launch TerminalEmulator\n"
        "/commands/custom/override                   true\n"
        "/xfwm4/default/<Primary><Alt>Left           left_workspace_key\n"
        "/xfwm4/custom/<Primary><Alt>Left            left_workspace_key\n"
        "/xfwm4/custom/<Primary><Alt>Right           right_workspace_key\n"
        "/xfwm4/custom/override                      true\n";
    const std::vector<DesktopKeyBinding> fromQuery = {
        {{'t', kCtrlAlt}, "exo-open --launch TerminalEmulator"},
        {{kLeft, kCtrlAlt}, "left_workspace_key"},
        {{kRight, kCtrlAlt}, "right_workspace_key"},
    };
    EXPECT_EQ(DesktopKeyBindings::fromXfconfQuery(query), fromQuery);
    // Text that does not parse as XML gives an empty list, not an error.
    EXPECT_TRUE(DesktopKeyBindings::fromXfconfXml("not xml <").empty());
}

TEST(DesktopKeyBindingsTest, ReadsGsettingsListsOfMateCinnamonAndGnome) {
    // Each line holds a schema, a key and a value. MATE writes one quoted string, Cinnamon and
    // GNOME a list, and an empty list is printed with its type as "@as []".
    const std::string listing =
        "org.mate.Marco.global-keybindings switch-to-workspace-left '<Control><Alt>Left'\n"
        "org.mate.Marco.global-keybindings run-command-1 'disabled'\n"
        "org.mate.Marco.window-keybindings toggle-maximized '<Alt>F10'\n"
        "org.cinnamon.desktop.keybindings.wm switch-to-workspace-right ['<Control><Alt>Right', "
        "'<Super>Page_Down']\n"
        "org.cinnamon.desktop.keybindings.media-keys terminal ['<Primary><Alt>t']\n"
        "org.gnome.desktop.wm.keybindings always-on-top @as []\n"
        "org.gnome.settings-daemon.plugins.media-keys home ''\n";
    // A list with two accelerators gives two bindings under the same name, as for
    // switch-to-workspace-right. The lines with 'disabled', an empty list and an empty string give
    // none.
    const std::vector<DesktopKeyBinding> expected = {
        {{kLeft, kCtrlAlt}, "switch-to-workspace-left"},
        {{0xffc7, optionKey}, "toggle-maximized"},
        {{kRight, kCtrlAlt}, "switch-to-workspace-right"},
        {{kPageDown, cmdKey}, "switch-to-workspace-right"},
        {{'t', kCtrlAlt}, "terminal"},
    };
    EXPECT_EQ(DesktopKeyBindings::fromGsettings(listing), expected);
}

// A value no desktop writes (one user's dconf held 200,000 characters) is skipped and named; the
// lines around it are read as ever.
TEST(DesktopKeyBindingsTest, AGsettingsValueBeyondTheCapIsSkippedAndNamed) {
    const std::string huge = "'" + std::string(200000, 'x') + "'";
    // As long as is read: quotes alone, each pair an empty string and the last one open.
    const std::string quotes(DesktopKeyBindings::kMaxGsettingsValue - 3, '\'');
    // With its brackets the second value is one character shorter than the cap, so it is parsed,
    // gives no binding and is not named as too long. The good line comes last to show that reading
    // goes on past both.
    const std::string listing =
        "org.gnome.desktop.wm.keybindings switch-to-workspace-1 " + huge + "\n" +
        "org.gnome.desktop.wm.keybindings switch-to-workspace-2 [" + quotes + "]\n" +
        "org.gnome.desktop.wm.keybindings switch-to-workspace-left ['<Control><Alt>Left']\n";
    std::vector<std::string> overlong;
    const std::vector<DesktopKeyBinding> expected = {
        {{kLeft, kCtrlAlt}, "switch-to-workspace-left"}};
    EXPECT_EQ(DesktopKeyBindings::fromGsettings(listing, &overlong), expected);
    // The name is schema and key without the value, so the 200,000 characters do not travel on
    // into a message.
    EXPECT_EQ(overlong,
              std::vector<std::string>{"org.gnome.desktop.wm.keybindings switch-to-workspace-1"});
}

// Only the keyboard section's top-level keybinds are grabbed by openbox; a mouse section with
// the same words is not.
TEST(DesktopKeyBindingsTest, ReadsOpenboxsKeyboardSection) {
    // "W-e" opens a chain and has no action of its own, and the audio key has no combination to
    // report.
    const std::string rc = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <chainQuitKey>C-g</chainQuitKey>
    <keybind key="C-A-Left">
      <action name="GoToDesktop"><to>left</to><wrap>no</wrap></action>
    </keybind>
    <keybind key="W-e">
      <keybind key="t"><action name="Execute"><command>xterm</command></action></keybind>
    </keybind>
    <keybind key="C-A-d"><action name="ToggleShowDesktop"/></keybind>
    <keybind key="XF86AudioPlay"><action name="Execute"/></keybind>
  </keyboard>
  <mouse>
    <context name="Frame">
      <mousebind button="A-Left" action="Drag"><action name="Move"/></mousebind>
    </context>
  </mouse>
</openbox_config>
)";
    // For the chain, the first key is paired with the action found in the keybind nested inside
    // it: 'e' with "Execute". The inner "t" is not listed by itself.
    const std::vector<DesktopKeyBinding> expected = {
        {{kLeft, kCtrlAlt}, "GoToDesktop"},
        {{'e', cmdKey}, "Execute"},
        {{'d', kCtrlAlt}, "ToggleShowDesktop"},
    };
    EXPECT_EQ(DesktopKeyBindings::fromOpenboxRc(rc), expected);
    EXPECT_TRUE(DesktopKeyBindings::fromOpenboxRc("<openbox_config><keyboard></keyboard>"
                                                  "</openbox_config>")
                    .empty());
}

// Whatever a root property or a home folder names is read only when it is a regular file of
// reasonable size, and nothing there can make the read wait.
TEST(DesktopKeyBindingsTest, OnlyRegularFilesWithinTheCapAreReadAndNothingWaits) {
    namespace fs = std::filesystem;
    const fs::path dir = freshTempPath("kestro-desktop-file-");
    fs::create_directories(dir);
    writeFile(dir / "rc.xml", "<openbox_config/>");
    // One byte over the limit of 1000 that the calls below pass.
    writeFile(dir / "big.xml", std::string(1001, ' '));
    // An ordinary open of a FIFO for reading blocks until a writer appears. None does here, so a
    // read that waited would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Links are judged by what they lead to: the one to rc.xml is read, those to the FIFO and the
    // device are refused.
    fs::create_symlink(dir / "rc.xml", dir / "link-to-rc.xml");
    fs::create_symlink(dir / "fifo", dir / "link-to-fifo");
    // This device never reaches an end of file, so reading until the end would not finish.
    fs::create_symlink("/dev/zero", dir / "link-to-zero");
    struct Case {
        std::string name;
        std::optional<std::string> text;
        // Stays empty for a missing file: that gives no text, but it is not a refusal to report.
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"rc.xml", "<openbox_config/>", ""},
        {"link-to-rc.xml", "<openbox_config/>", ""},
        {"missing.xml", std::nullopt, ""},
        {"big.xml", std::nullopt, "larger than 1000 bytes"},
        {"fifo", std::nullopt, "not a regular file"},
        {"link-to-fifo", std::nullopt, "not a regular file"},
        {"link-to-zero", std::nullopt, "not a regular file"},
        {".", std::nullopt, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A value that no case expects, so the comparison below also proves that the call sets the
        // string when there is nothing to refuse.
        std::string refusal = "unset";
        EXPECT_EQ(readDesktopFile((dir / c.name).string(), 1000, &refusal), c.text);
        EXPECT_EQ(refusal, c.refusal);
    }
    fs::remove_all(dir);
}

// A read that is late leaves the last bindings in force and costs one line; it is not started
// twice, and what it finds once it finishes is taken at the next refresh.
TEST(DesktopKeyBindingsTest, AReadThatMissesItsDeadlineKeepsTheLastBindings) {
    // The two bindings differ in their key alone, which tells whose result a call returned.
    const DesktopKeyBinding left{{kLeft, kCtrlAlt}, "GoToDesktop"};
    const DesktopKeyBinding right{{kRight, kCtrlAlt}, "GoToDesktop"};
    std::vector<std::string> log;
    // The late read may outlive the test's frame: what it waits on is shared with it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
    };
    const auto gate = std::make_shared<Gate>();
    // The reader's callback refers to log, which is declared before it and therefore destroyed
    // after it. The deadline is short because one read below is meant to miss it.
    DesktopBindingsReader reader([&](const std::string& line) { log.push_back(line); },
                                 std::chrono::milliseconds(100));
    // A read that finishes in time returns its own bindings, and its warnings are passed on to the
    // log.
    EXPECT_EQ(reader.read([&] {
        return DesktopBindingsRead{{left}, {"first warning"}};
    }),
              std::vector<DesktopKeyBinding>{left});
    EXPECT_EQ(log, std::vector<std::string>{"first warning"});

    log.clear();
    // The gate is still closed, so this read cannot finish before the deadline and the call has to
    // return the earlier binding.
    EXPECT_EQ(reader.read([gate, right] {
        std::unique_lock lock(gate->mutex);
        gate->released.wait(lock, [&] { return gate->open; });
        return DesktopBindingsRead{{right}, {"late warning"}};
    }),
              std::vector<DesktopKeyBinding>{left});
    // Set by the second read if it runs at all. While the first one hangs, the call must come back
    // without starting it.
    bool secondStarted = false;
    EXPECT_EQ(reader.read([&] {
        secondStarted = true;
        return DesktopBindingsRead{};
    }),
              std::vector<DesktopKeyBinding>{left});
    {
        // The flag changes under the mutex so that the waiting read cannot check it, miss the
        // notification and then sleep on.
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->released.notify_all();
    EXPECT_FALSE(secondStarted);
    // One line for the missed deadline and one for the call that found the read still going. The
    // "1" in the first is the number of bindings kept.
    EXPECT_EQ(log.size(), 2u);
    EXPECT_NE(log.at(0).find("were not read within 100 ms; keeping the 1 read before"),
              std::string::npos)
        << log.at(0);
    EXPECT_NE(log.at(1).find("are still being read"), std::string::npos) << log.at(1);

    // Until the late read has handed over, a call finds it still going; then it is taken.
    std::vector<DesktopKeyBinding> now;
    // Polls because nothing signals when the late result is ready: up to 600 tries with 50 ms
    // between them, about 30 seconds of sleep at most, and it stops at the first match.
    for (int i = 0; i < 600 && now != std::vector<DesktopKeyBinding>{right}; ++i) {
        now = reader.read([&] { return DesktopBindingsRead{{right}, {}}; });
        if (now != std::vector<DesktopKeyBinding>{right})
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(now, std::vector<DesktopKeyBinding>{right});
    // The reads started in the loop return the same binding but carry no warning, so this line can
    // come only from the late read. It proves that its result was taken and not thrown away.
    EXPECT_NE(std::find(log.begin(), log.end(), "late warning"), log.end());
}

}  // namespace
}  // namespace kestro
