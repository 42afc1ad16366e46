#include "platform/mirror/DesktopMirror.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kestro {
namespace {

// What the script sends: outputs with work areas, windows bottom first, the active one.
constexpr const char* kSnapshot = R"({
  "generation": 5,
  "outputs": [{"name": "screen-0", "geometry": [0, 0, 1440, 900], "area": [0, 0, 1440, 860]},
              {"name": "screen-1", "geometry": [1440, 0, 1280, 1024], "area": [1440, 0, 1280, 1024]}],
  "activeOutput": 1,
  "windows": [
    {"id": "{d}", "pid": 10, "desktopFile": "", "class": "plasmashell", "frame": [0, 860, 1440, 40],
     "kind": "dock"},
    {"id": "{a}", "pid": 20, "desktopFile": "org.kde.konsole", "class": "konsole",
     "frame": [100, 100, 600, 400], "kind": "normal", "wayland": true},
    {"id": "{b}", "pid": 30, "desktopFile": "", "class": "xterm", "frame": [300.4, 200, 500, 300],
     "kind": "normal", "minimized": true},
    {"pid": 40, "class": "no id, dropped"}
  ],
  "active": "{a}",
  "cursor": [150, 120]
})";

TEST(DesktopMirrorTest, SnapshotReadsOutputsWindowsAndPointer) {
    const auto state = DesktopMirror::parse(kSnapshot);
    ASSERT_TRUE(state);
    ASSERT_EQ(state->outputs.size(), 2u);
    EXPECT_EQ(state->outputs[0].workArea, (MirrorRect{0, 0, 1440, 860}));
    EXPECT_EQ(state->outputs[1].geometry, (MirrorRect{1440, 0, 1280, 1024}));
    EXPECT_EQ(state->activeOutput, 1);
    ASSERT_EQ(state->windows.size(), 3u) << "a window without an id is dropped";
    EXPECT_EQ(state->windows[2].frame, (MirrorRect{300, 200, 500, 300}));
    EXPECT_TRUE(state->windows[2].minimized);
    EXPECT_TRUE(state->windows[1].wayland);
    ASSERT_NE(state->activeWindow(), nullptr);
    EXPECT_EQ(state->activeWindow()->pid, 20);
    EXPECT_EQ(state->cursorX, 150);

    // Hit test: topmost shown window first; a minimised one is not there; docks count.
    EXPECT_EQ(state->windowAt(350, 250)->id, "{a}") << "the minimised xterm above is skipped";
    EXPECT_EQ(state->windowAt(10, 870)->id, "{d}");
    EXPECT_EQ(state->windowAt(1000, 700), nullptr);
}

// What is not a view of a desktop is refused whole, with the reason, so that the caller keeps
// the last good view; the longest report read is refused before it is parsed.
TEST(DesktopMirrorTest, NotASnapshotIsRefusedWhole) {
    const std::string output = R"("outputs": [{"name": "o", "geometry": [0, 0, 9, 9]}])";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    std::string tooLong = "{" + output + R"(, "windows": [], "pad": ")";
    tooLong += std::string(DesktopMirror::kMaxReportSize, 'x') + "\"}";
    const struct {
        std::string text;
        const char* reason;
    } cases[] = {
        {"", "not JSON"},
        {"not json", "not JSON"},
        {deep, "not a JSON object"},
        {"42", "not a JSON object"},
        {R"({"windows": []})", "no list of outputs"},
        {R"({"outputs": [], "windows": []})", "no list of outputs"},
        {R"({"outputs": 3, "windows": []})", "no list of outputs"},
        {"{" + output + "}", "no list of windows"},
        {R"({"outputs": [7], "windows": []})", "an output that is not an object"},
        {tooLong, "a report may have"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(DesktopMirror::parse(c.text, &why)) << c.text.substr(0, 80);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    // Within a snapshot, fields of the wrong type or range read as absent, never as a crash.
    const auto odd = DesktopMirror::parse(
        "{" + output +
        R"(, "windows": [{"id": 7}, {"id": "w", "pid": 1e300, "frame": [1, 2]}], "cursor": "x"})");
    ASSERT_TRUE(odd);
    ASSERT_EQ(odd->windows.size(), 1u);
    EXPECT_EQ(odd->windows[0].pid, std::numeric_limits<int>::max());
    EXPECT_EQ(odd->windows[0].frame, MirrorRect{});
}

TEST(DesktopMirrorTest, ApplicationIsTheDesktopFileNameElseTheClass) {
    DesktopMirror::Window w;
    w.resourceClass = "xterm";
    EXPECT_EQ(applicationIdentifier(w), "xterm");
    w.desktopFile = "org.kde.konsole";
    EXPECT_EQ(applicationIdentifier(w), "org.kde.konsole");
    w.desktopFile = "org.kde.dolphin.desktop";
    EXPECT_EQ(applicationIdentifier(w), "org.kde.dolphin");
}

}  // namespace
}  // namespace kestro
