/*
 * Drives the hot key manager against a simulated platform with two screens and one focused window.
 * Switching on registers the catalogue of window commands; a simulated press then travels through
 * the handler and the main queue and ends as a new window frame. The tests compare that frame, the
 * registrations, the stored shortcuts and the log. Conflicts and stored values are set up before
 * switching on, because that is when registration meets them.
 */
#include "input/HotKeyManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/Geometry.h"
#include "layout/WindowAction.h"
#include "platform/sim/SimPlatform.h"

namespace kestro {
namespace {

using L = LayoutAction;

constexpr int32_t kEditor = 100;
constexpr uint32_t kCtrlOpt = controlKey | optionKey;
constexpr uint32_t kCtrlOptCmd = controlKey | optionKey | cmdKey;
constexpr uint32_t kCtrlOptShift = controlKey | optionKey | shiftKey;
constexpr uint32_t kOptCmd = optionKey | cmdKey;
constexpr uint32_t kLeftArrow = 0xff51;
constexpr uint32_t kRightArrow = 0xff53;

// The two rectangles of kPrimary differ in height: 70 is left out at the y origin and 25 at the
// far end (900 - 70 - 805). kRight loses nothing.
const Screen kPrimary{"primary", {0, 0, 1440, 900}, {0, 70, 1440, 805}};
const Screen kRight{"right", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};

class HotKeyManagerTest : public ::testing::Test {
protected:
    // The window starts at 100,100 with size 400 x 300, and tests that expect no effect compare
    // against exactly that frame. It must be focused, since the commands act on the focused
    // window.
    HotKeyManagerTest() {
        sim.screens().setScreens({kPrimary, kRight});
        sim.addApp(kEditor, "org.example.editor");
        window = sim.addWindow(kEditor, {100, 100, 400, 300});
        sim.focus(window);
    }

    HotKeyManager& manager() { return HotKeyManager::shared(); }
    // The event handler is installed by start() and the keys are registered by setEnabled(), so a
    // test needs both before a press can do anything.
    void switchOn() {
        manager().start();
        manager().setEnabled(true);
    }
    // A press as the desktop delivers it, then the main queue and every delayed write.
    std::optional<OSStatus> press(uint32_t keyCode, uint32_t modifiers) {
        // The status is taken before time moves on. In these tests nullopt comes back for keys
        // without an active registration, which tells a released key from one that was handled.
        auto status = sim.hotKeys().press(keyCode, modifiers);
        sim.advance(1);
        return status;
    }
    // Takes the expected frame from the same geometry code the program uses, so these tests prove
    // that a key reaches the right layout on the right screen, not that the layout's numbers are
    // right.
    Rect target(L action, const Screen& screen) {
        AXFrame f = Geometry::axFrame(action, screen);
        return {f.position, f.size};
    }
    const std::vector<std::string>& log() { return sim.systemLog().lines; }

    // Declared before the window so that it is destroyed after it.
    SimPlatform sim;
    SimElementPtr window;
};

TEST_F(HotKeyManagerTest, RegistersEveryActionInCatalogueOrderWithItsPositionAsId) {
    switchOn();
    const auto actions = WindowAction::all();
    const auto& registrations = sim.hotKeys().registrations();
    ASSERT_EQ(registrations.size(), 18u);
    ASSERT_EQ(actions.size(), 18u);
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(actions[i].id());
        EXPECT_EQ(registrations[i].id.signature, 0x4B535452u);  // "KSTR"
        // Ids are positions counted from one, so the 18 commands use 1 to 18 and 0 never names a
        // command. Reordering the catalogue changes the ids.
        EXPECT_EQ(registrations[i].id.id, i + 1);
        EXPECT_EQ(registrations[i].keyCode, actions[i].defaultShortcut().key);
        // The two display moves carry one modifier bit more than the other commands: 6400 - 6144 =
        // 256.
        const bool displayMove = actions[i].kind() == WindowAction::Kind::nextDisplay ||
                                 actions[i].kind() == WindowAction::Kind::previousDisplay;
        EXPECT_EQ(registrations[i].modifiers, displayMove ? 6400u : 6144u);
    }
    EXPECT_EQ(manager().hotKeyRefs().size(), 18u);
    EXPECT_TRUE(log().empty());
}

TEST_F(HotKeyManagerTest, EachLayoutShortcutLaysTheFocusedWindowOutToItsRegion) {
    switchOn();
    for (const auto& action : WindowAction::all()) {
        auto layout = action.layoutAction();
        // Restore and the display moves have no layout, so there is no fixed region to compare
        // with.
        if (!layout) continue;
        SCOPED_TRACE(action.id());
        // Put back before each press, so a shortcut that does nothing cannot pass on the frame an
        // earlier one left.
        window->frame = {100, 100, 400, 300};
        const auto keys = action.defaultShortcut();
        ASSERT_EQ(press(keys.key, keys.modifiers), noErr);
        EXPECT_EQ(window->frame, target(*layout, kPrimary));
    }
}

TEST_F(HotKeyManagerTest, CommandTurnsTheLeftArrowIntoADisplayMove) {
    switchOn();
    press(kLeftArrow, kCtrlOpt);
    EXPECT_EQ(window->frame, target(L::leftHalf, kPrimary));
    press(kLeftArrow, kCtrlOptCmd);
    // Previous display, asked for on the first of two screens, wraps round to the other one.
    // kRight begins at x = 1440, so a window centre at or beyond that is enough to prove the move.
    EXPECT_GE(window->frame.midX(), kRight.frame.minX());
}

TEST_F(HotKeyManagerTest, SwitchingIsIdempotent) {
    switchOn();
    manager().setEnabled(true);
    EXPECT_EQ(sim.hotKeys().registrations().size(), 18u);

    manager().setEnabled(false);
    manager().setEnabled(false);
    // Two calls to switch off release 18 keys and not 36, because the second finds nothing left to
    // release.
    EXPECT_EQ(sim.hotKeys().unregisterCount(), 18);
    EXPECT_TRUE(sim.hotKeys().activeRegistrations().empty());
    EXPECT_TRUE(manager().hotKeyRefs().empty());

    manager().setEnabled(true);
    // registrations() is a history that keeps released entries: 18 from the first switch-on and 18
    // from this one make 36, of which 18 are active.
    EXPECT_EQ(sim.hotKeys().registrations().size(), 36u);
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 18u);

    // A second start() must not install a second handler, or one press could be handled twice.
    manager().start();
    EXPECT_EQ(sim.hotKeys().handlerInstallCount(), 1);
}

TEST_F(HotKeyManagerTest, AHeldCombinationLogsOncePerSwitchOnAndTheOthersStillWork) {
    sim.hotKeys().setConflict(kLeftArrow, kCtrlOpt);
    switchOn();
    const std::string title = WindowAction::layout(L::leftHalf).title();
    const std::string expected =
        "Kestro: 快捷键「" + title + "」注册失败 (-9878)，可能与其他应用冲突";
    ASSERT_EQ(log(), std::vector<std::string>{expected});
    // One refusal out of 18 leaves 17 references, and the manager still counts as enabled.
    EXPECT_EQ(manager().hotKeyRefs().size(), 17u);
    EXPECT_TRUE(manager().enabled());

    EXPECT_EQ(press(kLeftArrow, kCtrlOpt), std::nullopt);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));
    EXPECT_EQ(press(kRightArrow, kCtrlOpt), noErr);
    EXPECT_EQ(window->frame, target(L::rightHalf, kPrimary));

    // Registering again meets the same conflict, so the message appears once more: one line for
    // each switch-on.
    manager().setEnabled(false);
    manager().setEnabled(true);
    EXPECT_EQ(log(), (std::vector<std::string>{expected, expected}));
}

// The refused combinations are kept per action for the settings page; switching off forgets them,
// switching on finds them again. Observers hear only real changes.
TEST_F(HotKeyManagerTest, KeepsWhichRegistrationsFailedWhileEnabled) {
    sim.hotKeys().setConflict(kLeftArrow, kCtrlOpt);
    sim.hotKeys().setConflict(kRightArrow, kCtrlOptCmd);
    int told = 0;
    const auto token = manager().addChangeObserver([&] { ++told; });
    // Listed in catalogue order, the order failedActionIds() answers in, and not in the order the
    // conflicts were set.
    const std::vector<std::string> refused{WindowAction::layout(L::leftHalf).id(),
                                           WindowAction::nextDisplay().id()};

    switchOn();
    EXPECT_EQ(manager().failedActionIds(), refused);
    EXPECT_TRUE(manager().registrationFailed(refused[0]));
    EXPECT_FALSE(manager().registrationFailed(WindowAction::layout(L::rightHalf).id()));
    // One notice covers the whole switch-on, although two registrations failed in it.
    EXPECT_EQ(told, 1);

    manager().setEnabled(false);
    EXPECT_TRUE(manager().failedActionIds().empty());
    EXPECT_EQ(told, 2);
    // Already off, so nothing changes and the observer is not told.
    manager().setEnabled(false);
    EXPECT_EQ(told, 2);
    manager().setEnabled(true);
    EXPECT_EQ(manager().failedActionIds(), refused);
    EXPECT_EQ(told, 3);

    manager().removeChangeObserver(token);
    // This is a real change, so a count that stays at 3 shows that the observer is gone.
    manager().setEnabled(false);
    EXPECT_EQ(told, 3);
}

TEST_F(HotKeyManagerTest, NothingIsMarkedWhenEveryCombinationIsFree) {
    switchOn();
    EXPECT_TRUE(manager().failedActionIds().empty());
    for (const auto& action : WindowAction::all())
        EXPECT_EQ(manager().status(action).state, HotKeyManager::State::active) << action.id();
}

// A new binding is applied at once and kept: the old keys let go, the new ones act, and a
// manager that reads the same defaults (the next start) has it too.
TEST_F(HotKeyManagerTest, BindMovesACommandToNewKeysAndKeepsThem) {
    switchOn();
    const auto left = WindowAction::layout(L::leftHalf);
    const KeyCombination keys{kLeftArrow, kOptCmd};
    EXPECT_EQ(manager().bind(left, keys), HotKeyManager::State::active);
    // The key in the defaults is "shortcut." followed by the command's id, and the value is
    // readable text, not key codes.
    EXPECT_EQ(sim.userDefaults().string("shortcut.layout.leftHalf"), "Alt+Super+Left");
    EXPECT_EQ(press(kLeftArrow, kCtrlOpt), std::nullopt);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));
    EXPECT_EQ(press(kLeftArrow, kOptCmd), noErr);
    EXPECT_EQ(window->frame, target(L::leftHalf, kPrimary));
    // Still 18: the new registration took the place of the old one and was not added to it.
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 18u);

    // Switching off and on registers everything afresh, so the choice has to survive outside the
    // old registrations.
    manager().setEnabled(false);
    manager().setEnabled(true);
    EXPECT_EQ(manager().shortcut(left), keys);
    EXPECT_EQ(manager().status(left).state, HotKeyManager::State::active);

    // Its default again: nothing of it stays in the defaults.
    manager().bind(left, left.defaultShortcut());
    EXPECT_FALSE(sim.userDefaults().object("shortcut.layout.leftHalf"));
}

TEST_F(HotKeyManagerTest, NoneUnbindsTakenKeysStayChosenAndTakingAnothersKeysLeavesItNone) {
    switchOn();
    const auto center = WindowAction::layout(L::center);
    // An empty combination means no keys. It is stored as the word "none", because a missing entry
    // already means the default.
    EXPECT_EQ(manager().bind(center, {}), HotKeyManager::State::none);
    EXPECT_EQ(sim.userDefaults().string("shortcut.layout.center"), "none");
    EXPECT_EQ(press('c', kCtrlOpt), std::nullopt);
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 17u);

    sim.hotKeys().setConflict('u', kCtrlOptShift);
    const auto topLeft = WindowAction::layout(L::topLeft);
    // The choice is stored although the grab fails, so the command shows as taken and does not
    // silently fall back to its default.
    EXPECT_EQ(manager().bind(topLeft, {'u', kCtrlOptShift}), HotKeyManager::State::taken);
    EXPECT_EQ(sim.userDefaults().string("shortcut.layout.topLeft"), "Ctrl+Alt+Shift+U");
    EXPECT_EQ(manager().failedActionIds(), std::vector<std::string>{topLeft.id()});
    // A refused grab does not tell who has the keys, so the holder stays empty; a name comes with
    // bindings read from the desktop.
    EXPECT_EQ(manager().status(topLeft).heldBy, "");

    std::string displaced;
    const auto right = WindowAction::layout(L::rightHalf);
    // Center takes the keys right half is using. The other command is left with none, and its id
    // comes back through the last argument so the caller can say so.
    EXPECT_EQ(manager().bind(center, right.defaultShortcut(), &displaced),
              HotKeyManager::State::active);
    EXPECT_EQ(displaced, right.id());
    EXPECT_TRUE(manager().shortcut(right).empty());
    window->frame = {100, 100, 400, 300};
    // The same press that used to run right half now centres the window.
    EXPECT_EQ(press(kRightArrow, kCtrlOpt), noErr);
    EXPECT_EQ(window->frame, target(L::center, kPrimary));

    manager().resetAll();
    for (const auto& action : WindowAction::all()) {
        SCOPED_TRACE(action.id());
        EXPECT_EQ(manager().shortcut(action), action.defaultShortcut());
        EXPECT_FALSE(sim.userDefaults().object("shortcut." + action.id()));
    }
    // All 18 are active again: the conflict set above is for Ctrl+Alt+Shift+U, which no default
    // uses.
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 18u);
}

// What the desktop binds in its own settings is never grabbed, even where a grab would succeed.
TEST_F(HotKeyManagerTest, KeysTheDesktopBindsAreTakenWithoutAGrab) {
    sim.hotKeys().setDesktopBinding(kLeftArrow, kCtrlOpt, "XFCE: left_workspace_key");
    switchOn();
    const auto left = WindowAction::layout(L::leftHalf);
    const auto status = manager().status(left);
    EXPECT_EQ(status.state, HotKeyManager::State::taken);
    EXPECT_TRUE(status.byDesktop);
    EXPECT_EQ(status.heldBy, "XFCE: left_workspace_key");
    // Looks through the whole history and not just the active entries, so an attempt that was made
    // and then released would show up too.
    for (const auto& r : sim.hotKeys().registrations())
        EXPECT_FALSE(r.keyCode == kLeftArrow && r.modifiers == kCtrlOpt);
    // The desktop's settings are read once for the switch-on, not once for each command.
    EXPECT_EQ(sim.hotKeys().desktopReads(), 1);
}

TEST_F(HotKeyManagerTest, StoredKeysThatDoNotReadAsKeysMeanTheDefault) {
    // Three stored values: text with an unknown key name, a value that is not text at all, and
    // lower-case text in another order. The first two give the default and the third reads as
    // Super+Alt+C. The manager is not switched on, as shortcut() needs no registration.
    sim.userDefaults().values["shortcut.layout.leftHalf"] = std::string("Ctrl+Banana");
    sim.userDefaults().values["shortcut.restore"] = true;
    sim.userDefaults().values["shortcut.layout.center"] = std::string("super+alt+c");
    for (const auto& action : {WindowAction::layout(L::leftHalf), WindowAction::restore()})
        EXPECT_EQ(manager().shortcut(action), action.defaultShortcut());
    EXPECT_EQ(manager().shortcut(WindowAction::layout(L::center)), (KeyCombination{'c', kOptCmd}));
}

// Taken defaults get the same keys with Super, else Shift, added: never keys another command
// has (Ctrl+Alt+Super+Left is the previous display's) nor ones that are taken too.
TEST_F(HotKeyManagerTest, OffersFreeAlternativesForTakenDefaultsOnce) {
    sim.hotKeys().setDesktopBinding(kLeftArrow, kCtrlOpt, "MATE: switch-to-workspace-left");
    sim.hotKeys().setConflict('t', kCtrlOpt);
    sim.hotKeys().setConflict('t', kCtrlOpt | cmdKey);
    switchOn();
    EXPECT_TRUE(manager().shouldOfferAlternatives());
    const auto offered = manager().freeAlternatives();
    // For the left arrow, adding Super gives the previous display's keys, so Shift is used. For T,
    // adding Super is refused by the conflict set above, so Shift is used again.
    const std::vector<std::pair<std::string, KeyCombination>> expected{
        {"layout.leftHalf", {kLeftArrow, kCtrlOptShift}},
        {"layout.rightTwoThirds", {'t', kCtrlOptShift}}};
    EXPECT_EQ(offered, expected);
    // Trying them took nothing.
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 16u);

    manager().noteAlternativesOffered();
    EXPECT_FALSE(manager().shouldOfferAlternatives());
}

TEST_F(HotKeyManagerTest, KeysTheUserChoseAreNotOfferedAlternatives) {
    sim.hotKeys().setConflict(kLeftArrow, kCtrlOpt);
    // One stored choice, on center, is enough to hold back the offer, although left half's default
    // is taken.
    sim.userDefaults().values["shortcut.layout.center"] = std::string("Ctrl+Alt+Home");
    switchOn();
    EXPECT_FALSE(manager().shouldOfferAlternatives());
}

TEST_F(HotKeyManagerTest, NothingRunsAfterSwitchingOffEvenForAPressAlreadyQueued) {
    switchOn();
    // Calls the simulated desktop directly, because the fixture's press() would also run the queue
    // and the layout would be done before the switch-off.
    ASSERT_EQ(sim.hotKeys().press(kLeftArrow, kCtrlOpt), noErr);  // queued, not yet run
    manager().setEnabled(false);
    sim.advance(1);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));

    EXPECT_EQ(press(kLeftArrow, kCtrlOpt), std::nullopt);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));
}

TEST_F(HotKeyManagerTest, UnknownIdsAndEventsWithoutIdDoNothing) {
    switchOn();
    EXPECT_NE(sim.hotKeys().pressWithoutId(), noErr);
    manager().handle(0);
    // Ids run from 1 to 18, so 0 and 19 are the nearest values outside the range on either side.
    manager().handle(19);
    sim.advance(1);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));
}

TEST_F(HotKeyManagerTest, AFailedHandlerInstallIsLoggedAndKeysStillRegister) {
    sim.hotKeys().setInstallHandlerResult(-50);
    switchOn();
    EXPECT_EQ(log(), std::vector<std::string>{"Kestro: 快捷键事件处理器安装失败 (-50)"});
    EXPECT_FALSE(manager().handlerRef().has_value());
    // The keys are registered whether or not the handler could be installed; the failure shows in
    // the log and in the missing handler reference.
    EXPECT_EQ(manager().hotKeyRefs().size(), 18u);
}

}  // namespace
}  // namespace kestro
