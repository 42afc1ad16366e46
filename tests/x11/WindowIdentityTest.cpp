#include <unistd.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <vector>

#include "BackendTest.h"
#include "layout/AXWindow.h"
#include "platform/x11/X11Element.h"

namespace kestro::x11test {
namespace {

using WindowIdentityTest = BackendTest;

// A window of this test process with WM_CLASS set to exactly `wmClass` (no property at all when
// none), managed and active.
xcb_window_t managedWindow(X11Rig& rig, const std::optional<std::string>& wmClass) {
    xcb_connection_t* c = rig.connection();
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t white = xcb_setup_roots_iterator(xcb_get_setup(c)).data->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, rig.root(), 100, 100, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      &white);
    if (wmClass)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(wmClass->size()), wmClass->data());
    xcb_map_window(c, window);
    xcb_flush(c);
    const bool managed = waitUntil([&] {
        auto list = rig.clientList();
        return std::find(list.begin(), list.end(), window) != list.end() && rig.isViewable(window);
    });
    return managed && rig.activate(window) ? window : XCB_NONE;
}

std::optional<std::string> identifier(xcb_window_t window) {
    return AXWindow(X11Element::window(window)).bundleIdentifier();
}

// WM_CLASS is whatever bytes a client put there. The identifier is its class part (else the
// instance) in UTF-8, read as the Latin-1 the property is defined to hold; nothing a client sets
// there may throw or end the program.
TEST_F(WindowIdentityTest, TheIdentifierIsTheClassInUtf8WhateverTheClientSet) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::optional<std::string> wmClass;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain", "kestro\0Kestro\0"s, "Kestro"},
        {"latin1Class", "caf\xe9\0Caf\xe9\0"s, "Caf\xc3\xa9"},
        {"bytesThatAreNotUtf8", "x\0\xff\xfe\x80\0"s, "\xc3\xbf\xc3\xbe\xc2\x80"},
        {"noNul", "Solo"s, "Solo"},
        {"onlyTheInstance", "inst\0"s, "inst"},
        {"emptyInstance", "\0Cls\0"s, "Cls"},
        {"empty", ""s, std::nullopt},
        {"onlyNuls", "\0\0"s, std::nullopt},
        {"absent", std::nullopt, std::nullopt},
        {"huge", std::string(100000, 'x') + "\0Big\0"s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t window = managedWindow(*rig_, c.wmClass);
        ASSERT_NE(window, XCB_NONE) << rig_->error();
        // The backend learns of the new window from the root's notices.
        pumpUntil([&] { return identifier(window) == c.expected; });
        EXPECT_EQ(identifier(window), c.expected);
        xcb_destroy_window(rig_->connection(), window);
        rig_->sync();
    }
}

// One process with windows of two classes: each window answers with its own class, whichever of
// them is on top.
TEST_F(WindowIdentityTest, EachWindowOfAProcessHasItsOwnClassWhateverTheStackingOrder) {
    using namespace std::string_literals;
    const xcb_window_t first = managedWindow(*rig_, "one\0KestroFirst\0"s);
    const xcb_window_t second = managedWindow(*rig_, "two\0KestroSecond\0"s);
    ASSERT_NE(first, XCB_NONE) << rig_->error();
    ASSERT_NE(second, XCB_NONE) << rig_->error();
    for (xcb_window_t top : {second, first, second}) {
        ASSERT_TRUE(rig_->activate(top)) << rig_->error();
        const auto stacking = rig_->cardinals(rig_->root(), "_NET_CLIENT_LIST_STACKING");
        ASSERT_FALSE(stacking.empty());
        ASSERT_EQ(stacking.back(), top);
        pumpUntil([&] {
            return identifier(first) == "KestroFirst" && identifier(second) == "KestroSecond";
        });
        EXPECT_EQ(identifier(first), "KestroFirst");
        EXPECT_EQ(identifier(second), "KestroSecond");
    }
}

// ---- The real program: an ignored application's window stays where it is. ----

using IgnoredApplicationTest = RigTest;

// One process with two windows: one of a class in Latin-1 that the user ignored (stored in UTF-8),
// one of another class kept above it. Each window is judged by its own class, whichever is on top.
TEST_F(IgnoredApplicationTest, AWindowOfAnIgnoredLatin1ClassStaysAndItsSiblingMoves) {
    using namespace std::string_literals;
    X11Rig& rig = makeRig();
    ASSERT_TRUE(rig.startServer()) << rig.error();
    ASSERT_TRUE(rig.startWindowManager(WindowManagerKind::openbox)) << rig.error();
    ASSERT_TRUE(rig.addDocks(kTopDock, kBottomDock)) << rig.error();
    ASSERT_TRUE(rig.startKestro(R"({"ignoredBundleIDs": ["Caf\u00e9"]})")) << rig.error();
    const xcb_window_t ignored = managedWindow(rig, "caf\xe9\0Caf\xe9\0"s);
    const xcb_window_t other = managedWindow(rig, "other\0KestroOther\0"s);
    ASSERT_NE(ignored, XCB_NONE) << rig.error();
    ASSERT_NE(other, XCB_NONE) << rig.error();

    // The other window stays above the ignored one even while that one is active.
    xcb_client_message_event_t above{};
    above.response_type = XCB_CLIENT_MESSAGE;
    above.format = 32;
    above.window = other;
    above.type = rig.atom("_NET_WM_STATE");
    above.data.data32[0] = 1;  // add
    above.data.data32[1] = rig.atom("_NET_WM_STATE_ABOVE");
    above.data.data32[3] = 2;
    xcb_send_event(rig.connection(), 0, rig.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&above));
    rig.sync();
    ASSERT_TRUE(waitUntil([&] { return rig.hasState(other, "_NET_WM_STATE_ABOVE"); }));
    ASSERT_TRUE(rig.activate(ignored)) << rig.error();
    ASSERT_EQ(rig.cardinals(rig.root(), "_NET_CLIENT_LIST_STACKING").back(), other);

    const auto before = rig.visibleFrame(ignored);
    press("leftHalf");
    EXPECT_TRUE(staysTrue([&] { return rig.visibleFrame(ignored) == before; }, 500ms));

    ASSERT_TRUE(rig.activate(other)) << rig.error();
    press("leftHalf");
    EXPECT_TRUE(frameBecomes(other, expectedRegion("leftHalf", kWorkArea, kHeight)));
    EXPECT_TRUE(rig.kestro().running());
}

}  // namespace
}  // namespace kestro::x11test
