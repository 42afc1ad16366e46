/*
 * Runs chooseBackend over a table of session environments and bus answers and checks which backend
 * comes out, whether the bus was asked at all, and whether a message comes with the choice. The
 * two bus questions are passed in as callbacks, so a row fixes their answers without a real bus
 * and the test can count the calls. A second test looks at the wording of the message for a
 * desktop that is refused.
 */
#include "platform/BackendChoice.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

struct Case {
    const char* name;
    SessionEnvironment environment;
    bool kwinOnBus;
    bool gnomeShellOnBus;
    Backend expected;
};

TEST(BackendChoiceTest, SessionAndCompositorDecideTheBackend) {
    const Case cases[] = {
        {"Plasma Wayland, Xwayland's DISPLAY set too",
         {"wayland-0", "wayland", "KDE"},
         true,
         false,
         Backend::kwin},
        {"Wayland socket without a session type",
         {"wayland-1", "", ""},
         true,
         false,
         Backend::kwin},
        {"Wayland session type, default socket",
         {"", "wayland", "KDE"},
         true,
         false,
         Backend::kwin},
        {"GNOME on Wayland", {"wayland-0", "wayland", "GNOME"}, false, true, Backend::gnome},
        {"GNOME Shell found without a session type",
         {"wayland-0", "", ""},
         false,
         true,
         Backend::gnome},
        {"a Wayland session saying GNOME without its Shell on the bus",
         {"wayland-0", "wayland", "GNOME"},
         false,
         false,
         Backend::unsupported},
        {"Sway", {"wayland-1", "", ""}, false, false, Backend::unsupported},
        {"GNOME on X11", {"", "x11", "GNOME"}, false, true, Backend::x11},
        {"X11 session", {"", "x11", "XFCE"}, true, false, Backend::x11},
        {"X11 session with a nested compositor's socket",
         {"wayland-9", "x11", ""},
         true,
         true,
         Backend::x11},
        {"no session information (a bare X server)", {"", "", ""}, false, false, Backend::x11},
        {"tty session type with an X display", {"", "tty", ""}, false, false, Backend::x11},
    };
    for (const auto& c : cases) {
        // Both callbacks add to this one counter, which starts again for each row, so 0 means that
        // neither question was put.
        int asked = 0;
        const auto choice = chooseBackend(
            c.environment,
            [&] {
                ++asked;
                return c.kwinOnBus;
            },
            [&] {
                ++asked;
                return c.gnomeShellOnBus;
            });
        EXPECT_EQ(choice.backend, c.expected) << c.name;
        // The bus is only worth asking in a Wayland session.
        if (c.expected == Backend::x11) {
            EXPECT_EQ(asked, 0) << c.name;
        }
        // A message belongs to a refusal alone: for Sway both sides are false, for the kwin, gnome
        // and x11 rows both are true.
        EXPECT_EQ(choice.message.empty(), c.expected != Backend::unsupported) << c.name;
    }
}

TEST(BackendChoiceTest, TheRefusalNamesTheDesktopAndWhatIsSupported) {
    const auto choice = chooseBackend(
        {"wayland-1", "wayland", "sway"}, [] { return false; }, [] { return false; });
    // The brackets are part of the search, so the desktop's name has to appear as it was passed
    // in, set off from the sentence around it.
    EXPECT_NE(choice.message.find("(sway)"), std::string::npos) << choice.message;
    EXPECT_NE(choice.message.find("X11"), std::string::npos);
    EXPECT_NE(choice.message.find("KWin"), std::string::npos);
    EXPECT_NE(choice.message.find("GNOME Shell"), std::string::npos);
    EXPECT_EQ(choice.message.find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace kestro
