/*
 * Checks how kestro takes its global shortcuts from the X server, seen from outside through its
 * log, its grabs and the frames of a real window. One test grabs a key before kestro starts, so
 * that its own grab must fail, then expects one log line naming that shortcut and working keys
 * otherwise. The other turns shortcuts off in the defaults and expects no key to act or to be
 * held.
 */
#include <fstream>
#include <regex>
#include <sstream>

#include "RigTest.h"

namespace kestro::x11test {
namespace {

using HotKeyRegistrationTest = RigTest;

// The English title the program shows for a key, read from the shipped table.
std::string englishTitle(const std::string& key) {
    std::ifstream in(std::string(KESTRO_SOURCE_DIR) +
                     "/resources/Kestro_Kestro.bundle/en.lproj/Localizable.strings");
    std::string line;
    // Dots in the key are escaped so that they match literally: a.b is searched as a\.b, which
    // does not match "axb".
    const std::regex entry("^\\s*\"" + std::regex_replace(key, std::regex("\\."), "\\.") +
                           "\"\\s*=\\s*\"(.*)\"\\s*;");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, entry)) return m[1];
    // A missing file or entry gives the key itself back, which the caller must rule out before
    // trusting the title.
    return key;
}

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(part) != std::string::npos) out.push_back(line);
    return out;
}

TEST_F(HotKeyRegistrationTest, AKeyHeldByAnotherClientIsLoggedAndTheOthersStillWork) {
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    const Shortcut& taken = shortcut("leftHalf");
    // This must come before kestro starts: X refuses a passive grab of a combination another
    // client already holds.
    ASSERT_TRUE(rig.grabKey(taken.keysym, taken.modifiers, /*keep=*/true));
    // Asked about free keys before: the settings window stays shut and out of the way.
    ASSERT_TRUE(rig.startKestro(R"({"shortcutAlternativesOffered": true})")) << rig.error();

    const std::string title = englishTitle(taken.titleKey);
    ASSERT_NE(title, taken.titleKey);
    ASSERT_TRUE(rig.waitForKestroLog(title));
    auto failures = linesWith(rig.kestroLog(), "「");
    // Exactly one line also shows that no other shortcut was reported as refused.
    ASSERT_EQ(failures.size(), 1u) << rig.kestroLog();
    EXPECT_EQ(failures[0].rfind("Kestro: ", 0), 0u) << failures[0];
    EXPECT_NE(failures[0].find("「" + title + "」"), std::string::npos) << failures[0];

    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);
    for (const char* action : {"rightHalf", "bottomLeft", "maximize"}) {
        SCOPED_TRACE(action);
        press(action);
        EXPECT_TRUE(frameBecomes(window, expectedRegion(action, kWorkArea, kHeight)));
    }
}

TEST_F(HotKeyRegistrationTest, DisabledInTheDefaultsFileRegistersNothing) {
    ASSERT_NO_FATAL_FAILURE(
        startOpenboxDesktop(R"({"hotKeysEnabled": false})", /*waitForHotKeys=*/false));
    xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE);
    auto before = rig_->visibleFrame(window);
    // Without a frame here, two empty optionals would compare equal below and the check would
    // prove nothing.
    ASSERT_TRUE(before);

    press("leftHalf");
    press("center");
    EXPECT_TRUE(staysTrue([&] { return rig_->visibleFrame(window) == before; }, 500ms));

    for (const Shortcut& s : allShortcuts()) {
        SCOPED_TRACE(s.action);
        // A grab succeeds only while no other client holds the same combination.
        EXPECT_TRUE(rig_->grabKey(s.keysym, s.modifiers, /*keep=*/false)) << "kestro holds it";
    }
    EXPECT_TRUE(rig_->kestro().running());
}

}  // namespace
}  // namespace kestro::x11test
