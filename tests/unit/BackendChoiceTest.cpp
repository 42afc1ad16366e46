#include "platform/BackendChoice.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

struct Case {
    const char* name;
    SessionEnvironment environment;
    bool kwinOnBus;
    Backend expected;
};

TEST(BackendChoiceTest, SessionAndCompositorDecideTheBackend) {
    const Case cases[] = {
        {"Plasma Wayland, Xwayland's DISPLAY set too",
         {"wayland-0", "wayland", "KDE"},
         true,
         Backend::kwin},
        {"Wayland socket without a session type", {"wayland-1", "", ""}, true, Backend::kwin},
        {"Wayland session type, default socket", {"", "wayland", "KDE"}, true, Backend::kwin},
        {"GNOME on Wayland", {"wayland-0", "wayland", "GNOME"}, false, Backend::unsupported},
        {"Sway", {"wayland-1", "", ""}, false, Backend::unsupported},
        {"X11 session", {"", "x11", "XFCE"}, true, Backend::x11},
        {"X11 session with a nested compositor's socket",
         {"wayland-9", "x11", ""},
         true,
         Backend::x11},
        {"no session information (a bare X server)", {"", "", ""}, false, Backend::x11},
        {"tty session type with an X display", {"", "tty", ""}, false, Backend::x11},
    };
    for (const auto& c : cases) {
        int asked = 0;
        const auto choice = chooseBackend(c.environment, [&] {
            ++asked;
            return c.kwinOnBus;
        });
        EXPECT_EQ(choice.backend, c.expected) << c.name;
        // The bus is only worth asking in a Wayland session.
        if (c.expected == Backend::x11) {
            EXPECT_EQ(asked, 0) << c.name;
        }
        EXPECT_EQ(choice.message.empty(), c.expected != Backend::unsupported) << c.name;
    }
}

TEST(BackendChoiceTest, TheRefusalNamesTheDesktopAndWhatIsSupported) {
    const auto choice = chooseBackend({"wayland-0", "wayland", "GNOME"}, [] { return false; });
    EXPECT_NE(choice.message.find("(GNOME)"), std::string::npos) << choice.message;
    EXPECT_NE(choice.message.find("X11"), std::string::npos);
    EXPECT_NE(choice.message.find("KWin"), std::string::npos);
    EXPECT_EQ(choice.message.find('\n'), std::string::npos) << "one line";
}

}  // namespace
}  // namespace kestro
