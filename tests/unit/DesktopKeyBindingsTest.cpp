#include "platform/desktop/DesktopKeyBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/HotKeyService.h"

namespace kestro {
namespace {

constexpr uint32_t kCtrlAlt = controlKey | optionKey;
constexpr uint32_t kLeft = 0xff51, kRight = 0xff53, kPageDown = 0xff56;

TEST(DesktopKeyBindingsTest, ReadsAcceleratorsAndOpenboxKeys) {
    struct Case {
        const char* text;
        bool openbox;
        std::optional<KeyCombination> keys;
    };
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
    EXPECT_TRUE(DesktopKeyBindings::fromXfconfXml("not xml <").empty());
}

TEST(DesktopKeyBindingsTest, ReadsGsettingsListsOfMateCinnamonAndGnome) {
    const std::string listing =
        "org.mate.Marco.global-keybindings switch-to-workspace-left '<Control><Alt>Left'\n"
        "org.mate.Marco.global-keybindings run-command-1 'disabled'\n"
        "org.mate.Marco.window-keybindings toggle-maximized '<Alt>F10'\n"
        "org.cinnamon.desktop.keybindings.wm switch-to-workspace-right ['<Control><Alt>Right', "
        "'<Super>Page_Down']\n"
        "org.cinnamon.desktop.keybindings.media-keys terminal ['<Primary><Alt>t']\n"
        "org.gnome.desktop.wm.keybindings always-on-top @as []\n"
        "org.gnome.settings-daemon.plugins.media-keys home ''\n";
    const std::vector<DesktopKeyBinding> expected = {
        {{kLeft, kCtrlAlt}, "switch-to-workspace-left"},
        {{0xffc7, optionKey}, "toggle-maximized"},
        {{kRight, kCtrlAlt}, "switch-to-workspace-right"},
        {{kPageDown, cmdKey}, "switch-to-workspace-right"},
        {{'t', kCtrlAlt}, "terminal"},
    };
    EXPECT_EQ(DesktopKeyBindings::fromGsettings(listing), expected);
}

// Only the keyboard section's top-level keybinds are grabbed by openbox; a mouse section with
// the same words is not.
TEST(DesktopKeyBindingsTest, ReadsOpenboxsKeyboardSection) {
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

}  // namespace
}  // namespace kestro
