// Kestro inside whole desktop sessions, each as its packages ship it: layouts on the desktop's
// own work area, one result for each drag of a window, the tray icon on the desktop's panel.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DesktopSession.h"
#include "FaultRig.h"
#include "RigTest.h"

namespace kestro::x11test {
namespace {

// How each desktop's own action on a window dragged against a screen edge is turned off, as a
// user does it in the desktop's settings; and the line kestro logs while drags are the desktop's.
struct EdgeAction {
    std::vector<std::string> turnOff;  // empty for openbox: its configuration file is edited
    std::string owner;
};

EdgeAction edgeAction(DesktopKind kind) {
    switch (kind) {
        case DesktopKind::xfce:
            return {{"xfconf-query", "-c", "xfwm4", "-p", "/general/tile_on_move", "-n", "-t",
                     "bool", "-s", "false"},
                    "left to Xfwm4"};
        case DesktopKind::mate:
            return {{"gsettings", "set", "org.mate.Marco.general", "allow-tiling", "false"},
                    "left to Marco"};
        case DesktopKind::lxqt:
            return {{}, "left to Openbox"};
        case DesktopKind::cinnamon:
            return {{"gsettings", "set", "org.cinnamon.muffin", "edge-tiling", "false"},
                    "left to Muffin"};
    }
    return {};
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DesktopWorldTest : public RigTest, public ::testing::WithParamInterface<DesktopKind> {
protected:
    // The session, then kestro in it as the session would start it, traced (its drags and its
    // tray say what they do). Call under ASSERT_NO_FATAL_FAILURE.
    void startDesktop() {
        X11Rig& rig = makeRig();
        ASSERT_TRUE(rig.startServer()) << rig.error();
        session_ = std::make_unique<DesktopSession>(rig, GetParam());
        ASSERT_TRUE(session_->start()) << session_->error();
        std::cout << "[ figures  ] " << name(GetParam()) << " session up in "
                  << session_->startTime().count() << " ms\n";
        rig.setSessionEnvironment(session_->environment());
        setenv("KESTRO_TRACE", "1", 1);
        const bool started = rig.startKestro(std::nullopt, false);
        unsetenv("KESTRO_TRACE");
        ASSERT_TRUE(started) << rig.error();
    }

    void TearDown() override {
        if (rig_) rig_->kestro().terminate();
        if (session_) {
            const int strays = session_->stop();
            EXPECT_TRUE(session_->processes().empty()) << "the session left processes behind";
            std::cout << "[ figures  ] " << name(GetParam()) << ": " << strays
                      << " processes ended outside the session's group\n";
        }
        session_.reset();
        RigTest::TearDown();
    }

    // The desktop's work area for the desktop shown, as its window manager publishes it: with
    // one monitor that is the whole truth.
    Frame workArea() {
        auto area = rig_->cardinals(rig_->root(), "_NET_WORKAREA");
        auto current = rig_->cardinals(rig_->root(), "_NET_CURRENT_DESKTOP");
        const size_t at = current.empty() ? 0 : current[0] * 4;
        if (area.size() < at + 4) return {};
        return Frame{int(area[at]), int(area[at + 1]), int(area[at + 2]), int(area[at + 3])};
    }

    // Kestro's command line, through the running instance.
    bool command(const std::string& name) {
        ChildProcess p = rig_->spawnKestro("command-" + name, {name});
        return p.waitForExit(10s) && p.waitStatus() == 0;
    }

    // The desktop's edge action off, as the user would switch it off.
    void turnEdgeActionOff() {
        const EdgeAction action = edgeAction(GetParam());
        if (!action.turnOff.empty()) {
            ASSERT_TRUE(session_->run(action.turnOff));
            return;
        }
        // Openbox: the warp time 0 in the user's own copy of its configuration, as the
        // desktop's settings tool writes it, then openbox reads it again.
        const auto own = session_->home() / ".config/openbox/rc.xml";
        std::string rc = readFile(std::filesystem::exists(own) ? own : "/etc/xdg/openbox/rc.xml");
        ASSERT_FALSE(rc.empty());
        const std::regex warp("<screenEdgeWarpTime>[^<]*</screenEdgeWarpTime>");
        if (std::regex_search(rc, warp))
            rc = std::regex_replace(rc, warp, "<screenEdgeWarpTime>0</screenEdgeWarpTime>");
        else
            rc = std::regex_replace(rc, std::regex("<mouse>"),
                                    "<mouse><screenEdgeWarpTime>0</screenEdgeWarpTime>");
        std::filesystem::create_directories(own.parent_path());
        {
            std::ofstream out(own.string() + ".new");
            out << rc;
        }
        std::filesystem::rename(own.string() + ".new", own);
        ASSERT_TRUE(session_->run({"openbox", "--reconfigure"}));
    }

    std::unique_ptr<DesktopSession> session_;
};

// A few layouts from the command line land exactly on the desktop's work area, panel left free:
// on Cinnamon that area is known only from the window manager's _NET_WORKAREA.
TEST_P(DesktopWorldTest, LayoutsFillTheDesktopsWorkArea) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const Frame area = workArea();
    ASSERT_GT(area.width, 0);
    ASSERT_LT(area.width * area.height, kWidth * kHeight) << "the desktop reserves no space";
    std::cout << "[ figures  ] " << name(GetParam()) << " work area " << area << "\n";
    const xcb_window_t window = startXlogo();
    ASSERT_NE(window, XCB_NONE) << rig_->error();
    for (const auto& [line, region] :
         std::vector<std::pair<std::string, std::string>>{{"left-half", "leftHalf"},
                                                          {"top-right", "topRight"},
                                                          {"bottom-left", "bottomLeft"},
                                                          {"maximize", "maximize"}}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(rig_->activate(window)) << rig_->error();
        ASSERT_TRUE(command(line));
        EXPECT_TRUE(frameBecomes(window, expectedRegion(region, area, kHeight)));
    }
}

// A GTK window with client-side decorations dragged by its header bar against the left edge, as a
// hand does it. While the desktop's own edge action is on (as shipped), the drag is the
// desktop's: kestro shows no preview and writes nothing. Once the user turns that action off,
// kestro takes drags over at once, with its one preview and an exact frame every time.
TEST_P(DesktopWorldTest, EachDragHasOneResult) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const EdgeAction action = edgeAction(GetParam());
    ASSERT_TRUE(rig_->waitForKestroLog(action.owner, 10s))
        << "kestro did not see the desktop's own edge action";
    const xcb_window_t window = rig_->startClient({"gtk3-demo"}, "gtk3-demo");
    ASSERT_NE(window, XCB_NONE) << rig_->error();
    const int pid = rig_->kestro().pid();

    // Drags from the middle of the header bar to a point; `during` runs while the button is held
    // there. Returns the frame once it has settled after the release.
    auto drag = [&](int toX, int toY, const std::function<void()>& during,
                    bool kestros = true) -> std::optional<Frame> {
        // Away from the edges first, where every drag starts the same.
        const auto start = rig_->visibleFrame(window);
        if (!start) return std::nullopt;
        EXPECT_TRUE(moveTo(*rig_, start->x + start->width / 2 + 40, start->y + 12));
        EXPECT_TRUE(xdotool(*rig_, {"mousedown", "1"}));
        // Kestro's drags start once it has handled the press, as a hand's would.
        if (kestros) {
            EXPECT_TRUE(rig_->waitForKestroLog("left button down handled"));
        }
        EXPECT_TRUE(dragTo(*rig_, toX, toY));
        during();
        EXPECT_TRUE(xdotool(*rig_, {"mouseup", "1"}));
        std::optional<Frame> last;
        waitUntil(
            [&] {
                auto now = rig_->visibleFrame(window);
                bool same = staysTrue([&] { return rig_->visibleFrame(window) == now; }, 400ms);
                last = now;
                return same;
            },
            5s);
        return last;
    };
    auto frameWrites = [&] {
        const std::string log = rig_->kestroLog();
        size_t n = 0;
        for (size_t at = log.find("Kestro: frame "); at != std::string::npos;
             at = log.find("Kestro: frame ", at + 1))
            ++n;
        return n;
    };

    // As shipped: the desktop's drag alone.
    const auto before = frameWrites();
    auto frame = drag(
        2, 450,
        [&] {
            EXPECT_TRUE(staysTrue([&] { return overlaysOf(*rig_, pid).empty(); }, 700ms))
                << "kestro showed a preview beside the desktop's";
        },
        false);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frameWrites(), before) << "kestro wrote a frame during the desktop's drag";
    std::cout << "[ figures  ] " << name(GetParam())
              << " desktop's drag to the left edge: " << *frame << "\n";

    // Put it back where it can be dragged from, then turn the desktop's action off.
    ASSERT_TRUE(rig_->activate(window)) << rig_->error();
    ASSERT_TRUE(command("center"));
    ASSERT_TRUE(frameBecomes(window, expectedRegion("center", workArea(), kHeight)));
    ASSERT_NO_FATAL_FAILURE(turnEdgeActionOff());
    ASSERT_TRUE(rig_->waitForKestroLog("window drags snap with Kestro", 10s));

    const Frame area = workArea();
    struct Target {
        int x, y;
        std::string region;
    };
    for (const Target& t : {Target{2, 450, "leftHalf"}, Target{1437, 450, "rightHalf"},
                            Target{2, 450, "leftHalf"}, Target{10, 10, "topLeft"}}) {
        SCOPED_TRACE(t.region);
        const Frame expected = expectedRegion(t.region, area, kHeight);
        ASSERT_TRUE(drag(t.x, t.y, [&] {
            EXPECT_TRUE(waitUntil([&] { return overlaysOf(*rig_, pid).size() == 1; }))
                << "no preview while the button is held";
        }));
        EXPECT_TRUE(waitUntil([&] { return overlaysOf(*rig_, pid).empty(); }));
        EXPECT_TRUE(frameBecomes(window, expected));
        // Back in the middle before the next drag starts from its header bar.
        ASSERT_TRUE(command("center"));
        ASSERT_TRUE(frameBecomes(window, expectedRegion("center", area, kHeight)));
    }
}

// Kestro's icon shows on the desktop's panel, embedded in its tray or registered as a status
// notifier item, and a click on it (or the panel's activation of the item) opens kestro's menu.
// The picture of the desktop with the menu open is kept for people to look at.
TEST_P(DesktopWorldTest, TrayIconIsOnThePanelAndOpensTheMenu) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    const int pid = rig_->kestro().pid();
    xcb_connection_t* c = rig_->connection();

    // An embedded icon: a window of kestro's, shown, inside some other window.
    auto embedded = [&]() -> std::optional<Frame> {
        std::vector<xcb_window_t> level{rig_->root()};
        for (int depth = 0; depth < 8 && !level.empty(); ++depth) {
            std::vector<xcb_window_t> next;
            for (xcb_window_t w : level) {
                auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
                if (!tree) continue;
                auto* kids = xcb_query_tree_children(tree);
                for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                    const xcb_window_t k = kids[i];
                    next.push_back(k);
                    if (depth == 0) continue;
                    // Inside a window of another program: the tray's.
                    auto owner = rig_->cardinals(k, "_NET_WM_PID");
                    auto parentOwner = rig_->cardinals(w, "_NET_WM_PID");
                    const bool parentIsKestros = !parentOwner.empty() && int(parentOwner[0]) == pid;
                    if (!owner.empty() && int(owner[0]) == pid && !parentIsKestros &&
                        rig_->isViewable(k) && !rig_->wmClass(k).value_or("").empty())
                        if (auto f = rig_->clientFrame(k); f && f->width <= 64) {
                            std::free(tree);
                            return f;
                        }
                }
                std::free(tree);
            }
            level = std::move(next);
        }
        return std::nullopt;
    };
    // A registered item: the watcher lists it by its bus name (a unique one, or a well-known
    // one of its own); the bus says which process holds it.
    std::string service;
    auto isRegistered = [&] {
        std::string registered;
        if (!session_->run(
                {"dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
                 "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
                 "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"},
                &registered))
            return false;
        static const std::regex entry("string \"([^\"/]+)");
        for (std::sregex_iterator it(registered.begin(), registered.end(), entry), end; it != end;
             ++it) {
            const std::string name = (*it)[1];
            std::string owner;
            if (session_->run({"dbus-send", "--session", "--print-reply",
                               "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name},
                              &owner) &&
                owner.find("uint32 " + std::to_string(pid)) != std::string::npos) {
                service = name;
                return true;
            }
        }
        return false;
    };
    std::optional<Frame> icon;
    bool asItem = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            asItem = isRegistered();
            if (!asItem) icon = embedded();
            return icon || asItem;
        },
        20s))
        << "kestro's icon is neither embedded in a tray nor registered as an item";
    std::cout << "[ figures  ] " << name(GetParam()) << " tray icon "
              << (asItem ? "registered as a status notifier item" : "embedded") << "\n";

    if (icon) {
        // Icons move while the tray fills up (other programs' icons join, the clock settles):
        // click where kestro's stays.
        EXPECT_TRUE(waitUntil(
            [&] {
                const auto now = embedded();
                const bool still = now && staysTrue([&] { return embedded() == now; }, 1s);
                icon = now;
                return still;
            },
            20s));
        ASSERT_TRUE(icon);
        ASSERT_TRUE(moveTo(*rig_, icon->x + icon->width / 2, icon->y + icon->height / 2));
        ASSERT_TRUE(xdotool(*rig_, {"click", "1"}));
    } else {
        // What the panel does on a click: activate the item at the pointer.
        ASSERT_TRUE(moveTo(*rig_, 1300, 880));
        ASSERT_TRUE(
            session_->run({"dbus-send", "--session", "--type=method_call", "--dest=" + service,
                           "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate",
                           "int32:1300", "int32:880"}));
    }
    const bool opened = waitUntil([&] { return !overlaysOf(*rig_, pid).empty(); }, 10s);
    if (opened) {
        // The menu has its place and size before the picture is taken.
        // A menu opened through the item may be placed again once it has shown (the panel's
        // answer to where the item is can come after the first placement): wait until it rests.
        const auto menu = overlaysOf(*rig_, pid).front();
        const std::optional<Frame> first = rig_->clientFrame(menu);
        std::optional<Frame> placed = first;
        EXPECT_TRUE(waitUntil(
            [&] {
                placed = rig_->clientFrame(menu);
                return staysTrue([&] { return rig_->clientFrame(menu) == placed; }, 300ms);
            },
            10s));
        if (first && placed && !(*first == *placed))
            std::cout << "[ figures  ] " << name(GetParam()) << " menu first at " << *first
                      << ", then at " << *placed << "\n";
    }
    const auto dir = std::filesystem::path(KESTRO_SCREENSHOT_DIR) / "desktops";
    std::filesystem::create_directories(dir);
    const auto picture = dir / (std::string(name(GetParam())) + "-menu.png");
    EXPECT_TRUE(runTool(*rig_, {KESTRO_SCREENSHOT_TOOL, picture.string()}));
    ASSERT_TRUE(opened) << "no menu after activating the icon" << (icon ? " at " : "")
                        << icon.value_or(Frame{});
    ASSERT_TRUE(xdotool(*rig_, {"key", "Escape"}));
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopWorldTest,
                         ::testing::Values(DesktopKind::xfce, DesktopKind::mate, DesktopKind::lxqt,
                                           DesktopKind::cinnamon),
                         [](const ::testing::TestParamInfo<DesktopKind>& p) {
                             return std::string(name(p.param));
                         });

}  // namespace
}  // namespace kestro::x11test
