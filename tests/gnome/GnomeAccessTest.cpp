// Only Kestro's own program drives Kestro's extension, and only GNOME Shell drives Kestro's menu:
// a program of the same user holding or queueing for Kestro's bus name gets nothing, and
// whatever Kestro bound goes with it however it ends.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "GnomeRig.h"

namespace kestro::gnometest {
namespace {

constexpr const char* kDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr uint32_t kControl = 0xffe3, kAlt = 0xffe9;
// Ctrl+Alt+U lays out the top-left quarter and is a key GNOME leaves free.
constexpr const char* kTopLeftKeys = "<Control><Alt>u";
constexpr Frame kStart{300, 200, 620, 400};
constexpr Frame kTopLeft{0, 32, 720, 434};

class GnomeAccess : public ::testing::Test {
protected:
    bool start() {
        rig_ = std::make_unique<GnomeRig>(GnomeRig::Options{});
        return rig_->start() && rig_->startWindow("window", true) &&
               rig_->placeWindow("window", kStart);
    }
    // The foreign program, owning Kestro's name or queueing for it.
    void startForeign(const std::string& mode) {
        foreign_ = rig_->startProgram(
            "foreign", {"gjs", KESTRO_GNOME_FOREIGN_JS, mode, rig_->window("window")->id});
    }
    // Waits for the foreign program's line about `what` and gives the answer in it.
    std::string answer(const std::string& what) {
        std::optional<std::string> found;
        waitUntil(
            [&] {
                std::istringstream lines(foreign_.readStderr());
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind(what + " ", 0) == 0) {
                        found = line.substr(what.size() + 1);
                        return true;
                    }
                return false;
            },
            10s);
        return found.value_or("(no answer)");
    }
    bool foreignOwnsTheName() {
        return waitUntil([&] { return foreign_.readStderr().find("owner\n") != std::string::npos; },
                         10s);
    }
    // Every call of the extension refused, the window where it was, the key not grabbed.
    void expectExtensionRefusedEverything() {
        for (const char* method : {"Snapshot", "Apply", "BindKey", "SetDragSnap"})
            EXPECT_EQ(answer(method), kDenied) << method;
        EXPECT_EQ(rig_->window("window")->frame, kStart);
        EXPECT_FALSE(rig_->keysGrabbed("<Super>y"));
        EXPECT_FALSE(rig_->topBar()) << "no button for the foreign program";
        EXPECT_EQ(foreign_.readStderr().find("signal"), std::string::npos)
            << "a report reached the foreign program";
    }
    std::unique_ptr<GnomeRig> rig_;
    ChildProcess foreign_;
};

// A program that takes Kestro's name before Kestro starts is refused every call. Kestro, started
// then, says who holds the name and what that means, without sending the user to reinstall
// anything, and takes the name as soon as it is free and works as usual.
TEST_F(GnomeAccess, AProgramHoldingKestrosNameFirstGetsNothingAndKestroTakesItOnceFree) {
    ASSERT_TRUE(start()) << rig_->error();
    startForeign("own");
    ASSERT_TRUE(foreignOwnsTheName()) << foreign_.readStderr();
    expectExtensionRefusedEverything();

    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const std::string log = rig_->kestroLog();
    EXPECT_NE(log.find("is taken by process " + std::to_string(foreign_.pid())), std::string::npos)
        << log;
    EXPECT_EQ(log.find("install Kestro again"), std::string::npos) << log;
    EXPECT_EQ(log.find("log out"), std::string::npos) << log;
    std::string err;
    EXPECT_EQ(rig_->runKestro({"left-half"}, &err), 1);
    EXPECT_NE(err.find("is taken by process " + std::to_string(foreign_.pid())), std::string::npos)
        << err;
    EXPECT_EQ(rig_->window("window")->frame, kStart);

    foreign_.kill();
    EXPECT_TRUE(waitUntil(
        [&] { return rig_->kestroLog().find("took the bus name") != std::string::npos; }, 10s))
        << rig_->kestroLog();
    // The keys are Kestro's again, and so is the top bar.
    EXPECT_TRUE(waitUntil([&] { return rig_->keysGrabbed(kTopLeftKeys); }, 10s))
        << rig_->kestroLog();
    EXPECT_TRUE(waitUntil([&] { return rig_->topBar().has_value(); }, 10s));
    ASSERT_TRUE(rig_->setState("window", "active")) << rig_->error();
    ASSERT_TRUE(rig_->pressKeys({kControl, kAlt, 'u'})) << rig_->error();
    EXPECT_TRUE(waitUntil([&] { return rig_->window("window")->frame == kTopLeft; }))
        << rig_->window("window")->frame << "\n"
        << rig_->kestroLog();
}

// A program queueing for Kestro's name while Kestro runs: Kestro's menu refuses it (its "Quit"
// would end Kestro and hand it the name); when Kestro is killed the program gets the name, and
// the extension still refuses it everything, Kestro's keys given back at once.
TEST_F(GnomeAccess, AProgramQueueingForKestrosNameGetsNothingWhenKestroGoes) {
    ASSERT_TRUE(start()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(waitUntil([&] { return rig_->keysGrabbed(kTopLeftKeys); }));
    startForeign("queue");
    EXPECT_EQ(answer("Rows"), kDenied);
    EXPECT_EQ(answer("Activate"), kDenied);
    EXPECT_TRUE(rig_->kestro().running());

    rig_->kestro().kill();
    ASSERT_TRUE(foreignOwnsTheName()) << foreign_.readStderr();
    expectExtensionRefusedEverything();
    EXPECT_FALSE(rig_->keysGrabbed(kTopLeftKeys));
    // Windows that change now are reported to no one.
    ASSERT_TRUE(rig_->placeWindow("window", {100, 100, 500, 300})) << rig_->error();
    ASSERT_TRUE(rig_->window("window"));
    EXPECT_EQ(foreign_.readStderr().find("signal"), std::string::npos);
}

// However Kestro ends (its menu's Quit, SIGTERM, SIGKILL), the Shell holds none of its keys
// afterwards and its button goes: the keys reach applications again.
TEST_F(GnomeAccess, KestrosKeysAreGivenBackHoweverItEnds) {
    ASSERT_TRUE(start()) << rig_->error();
    for (const std::string how : {"quit", "SIGTERM", "SIGKILL"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(rig_->startKestro()) << rig_->error();
        ASSERT_TRUE(waitUntil([&] { return rig_->keysGrabbed(kTopLeftKeys); }))
            << rig_->kestroLog();
        ASSERT_TRUE(waitUntil([&] {
            const auto bar = rig_->topBar();
            return bar && bar->find("Quit Kestro") != std::string::npos;
        }));
        if (how == "quit") {
            ASSERT_TRUE(rig_->chooseTopBarRow("Quit Kestro"));
            EXPECT_TRUE(rig_->kestro().waitForExit(10s));
        } else if (how == "SIGTERM") {
            rig_->kestro().terminate(10s);
        } else {
            rig_->kestro().kill();
        }
        EXPECT_TRUE(waitUntil([&] { return !rig_->keysGrabbed(kTopLeftKeys); }));
        EXPECT_TRUE(waitUntil([&] { return !rig_->topBar(); }));
    }
}

}  // namespace
}  // namespace kestro::gnometest
