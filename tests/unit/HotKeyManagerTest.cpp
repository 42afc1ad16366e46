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
constexpr uint32_t kLeftArrow = 123;
constexpr uint32_t kRightArrow = 124;

const Screen kPrimary{"primary", {0, 0, 1440, 900}, {0, 70, 1440, 805}};
const Screen kRight{"right", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}};

class HotKeyManagerTest : public ::testing::Test {
protected:
    HotKeyManagerTest() {
        sim.screens().setScreens({kPrimary, kRight});
        sim.addApp(kEditor, "org.example.editor");
        window = sim.addWindow(kEditor, {100, 100, 400, 300});
        sim.focus(window);
    }

    HotKeyManager& manager() { return HotKeyManager::shared(); }
    void switchOn() {
        manager().start();
        manager().setEnabled(true);
    }
    // A press as the desktop delivers it, then the main queue and every delayed write.
    std::optional<OSStatus> press(uint32_t keyCode, uint32_t modifiers) {
        auto status = sim.hotKeys().press(keyCode, modifiers);
        sim.advance(1);
        return status;
    }
    Rect target(L action, const Screen& screen) {
        AXFrame f = Geometry::axFrame(action, screen);
        return {f.position, f.size};
    }
    const std::vector<std::string>& log() { return sim.systemLog().lines; }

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
        EXPECT_EQ(registrations[i].id.id, i + 1);
        EXPECT_EQ(registrations[i].keyCode, actions[i].keyCode());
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
        if (!layout) continue;
        SCOPED_TRACE(action.id());
        window->frame = {100, 100, 400, 300};
        ASSERT_EQ(press(action.keyCode(), action.modifierMask()), noErr);
        EXPECT_EQ(window->frame, target(*layout, kPrimary));
    }
}

TEST_F(HotKeyManagerTest, CommandTurnsTheLeftArrowIntoADisplayMove) {
    switchOn();
    press(kLeftArrow, kCtrlOpt);
    EXPECT_EQ(window->frame, target(L::leftHalf, kPrimary));
    press(kLeftArrow, kCtrlOptCmd);
    EXPECT_GE(window->frame.midX(), kRight.frame.minX());
}

TEST_F(HotKeyManagerTest, SwitchingIsIdempotent) {
    switchOn();
    manager().setEnabled(true);
    EXPECT_EQ(sim.hotKeys().registrations().size(), 18u);

    manager().setEnabled(false);
    manager().setEnabled(false);
    EXPECT_EQ(sim.hotKeys().unregisterCount(), 18);
    EXPECT_TRUE(sim.hotKeys().activeRegistrations().empty());
    EXPECT_TRUE(manager().hotKeyRefs().empty());

    manager().setEnabled(true);
    EXPECT_EQ(sim.hotKeys().registrations().size(), 36u);
    EXPECT_EQ(sim.hotKeys().activeRegistrations().size(), 18u);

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
    EXPECT_EQ(manager().hotKeyRefs().size(), 17u);
    EXPECT_TRUE(manager().enabled());

    EXPECT_EQ(press(kLeftArrow, kCtrlOpt), std::nullopt);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));
    EXPECT_EQ(press(kRightArrow, kCtrlOpt), noErr);
    EXPECT_EQ(window->frame, target(L::rightHalf, kPrimary));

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
    const auto token = manager().addFailureObserver([&] { ++told; });
    const std::vector<std::string> refused{WindowAction::layout(L::leftHalf).id(),
                                           WindowAction::nextDisplay().id()};

    switchOn();
    EXPECT_EQ(manager().failedActionIds(), refused);
    EXPECT_TRUE(manager().registrationFailed(refused[0]));
    EXPECT_FALSE(manager().registrationFailed(WindowAction::layout(L::rightHalf).id()));
    EXPECT_EQ(told, 1);

    manager().setEnabled(false);
    EXPECT_TRUE(manager().failedActionIds().empty());
    EXPECT_EQ(told, 2);
    manager().setEnabled(false);
    EXPECT_EQ(told, 2);
    manager().setEnabled(true);
    EXPECT_EQ(manager().failedActionIds(), refused);
    EXPECT_EQ(told, 3);

    manager().removeFailureObserver(token);
    manager().setEnabled(false);
    EXPECT_EQ(told, 3);
}

TEST_F(HotKeyManagerTest, NothingIsMarkedWhenEveryCombinationIsFree) {
    int told = 0;
    manager().addFailureObserver([&] { ++told; });
    switchOn();
    EXPECT_TRUE(manager().failedActionIds().empty());
    EXPECT_EQ(told, 0);
}

TEST_F(HotKeyManagerTest, NothingRunsAfterSwitchingOffEvenForAPressAlreadyQueued) {
    switchOn();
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
    manager().handle(19);
    sim.advance(1);
    EXPECT_EQ(window->frame, Rect(100, 100, 400, 300));
}

TEST_F(HotKeyManagerTest, AFailedHandlerInstallIsLoggedAndKeysStillRegister) {
    sim.hotKeys().setInstallHandlerResult(-50);
    switchOn();
    EXPECT_EQ(log(), std::vector<std::string>{"Kestro: 快捷键事件处理器安装失败 (-50)"});
    EXPECT_FALSE(manager().handlerRef().has_value());
    EXPECT_EQ(manager().hotKeyRefs().size(), 18u);
}

}  // namespace
}  // namespace kestro
