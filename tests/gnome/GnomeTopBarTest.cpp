// Kestro's menu in GNOME Shell's top bar, and the first run on GNOME: the extension installed for
// the user by Kestro itself, working after the next login.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "GnomeRig.h"

namespace kestro::gnometest {
namespace {

using json = nlohmann::json;

constexpr Frame kLeftHalf{0, 32, 720, 868};
constexpr int kCommands = 18;

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class GnomeTopBar : public ::testing::Test {
protected:
    bool start(GnomeRig::Options options = {}) {
        rig_ = std::make_unique<GnomeRig>(options);
        return rig_->start();
    }
    // The rows once the button shows Kestro's whole menu (the last row is Quit).
    json rows() {
        json shown;
        waitUntil([&] {
            auto text = rig_->topBar();
            if (!text) return false;
            shown = json::parse(*text, nullptr, false);
            return shown.is_object() && shown["rows"].size() > kCommands;
        });
        return shown.is_object() ? shown["rows"] : json::array();
    }
    Frame settledFrame(const std::string& caption, const Frame& expected) {
        Frame last;
        waitUntil([&] {
            auto w = rig_->window(caption);
            if (w) last = w->frame;
            return w && w->frame == expected;
        });
        return last;
    }
    std::unique_ptr<GnomeRig> rig_;
};

// The button is there while Kestro runs, with the tray's rows: every command with its drawn
// picture and its keys, separators, the settings and quit. A row chosen lays out the window the
// user was in; the button goes when Kestro quits.
TEST_F(GnomeTopBar, TheMenuListsKestrosRowsAndARowLaysOutTheWindow) {
    ASSERT_TRUE(start()) << rig_->error();
    EXPECT_FALSE(rig_->topBar()) << "no button before Kestro runs";
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    ASSERT_TRUE(rig_->startWindow("window", true)) << rig_->error();

    const json list = rows();
    int pictures = 0, separators = 0;
    for (const auto& row : list) {
        if (row.value("separator", false)) {
            ++separators;
            continue;
        }
        pictures += row["icon"].get<bool>() ? 1 : 0;
    }
    ASSERT_GT(list.size(), static_cast<size_t>(kCommands))
        << list.dump() << "\n"
        << rig_->topBar().value_or("no button") << "\n"
        << rig_->shellLog();
    EXPECT_EQ(pictures, kCommands) << list.dump();
    EXPECT_GE(separators, 5);
    EXPECT_EQ(list[0]["title"], "Left Half");
    EXPECT_EQ(list[0]["shortcut"], "Ctrl+Alt+Left");
    EXPECT_EQ(list.back()["title"], "Quit Kestro");
    EXPECT_EQ(list.back()["shortcut"], "Ctrl+Q");

    ASSERT_TRUE(rig_->openTopBar());
    // Open, the menu draws every picture.
    EXPECT_TRUE(waitUntil([&] {
        int drawn = 0;
        for (const auto& row : rows()) drawn += row.value("drawn", false) ? 1 : 0;
        return drawn == kCommands;
    })) << rig_->topBar().value_or("no button");
    const auto picture = std::filesystem::path(KESTRO_SCREENSHOT_DIR) / "topbar-menu.png";
    // A texture the icon holds reaches the screen a frame later: the second picture shows it.
    EXPECT_TRUE(rig_->screenshot(picture) && rig_->screenshot(picture)) << picture;

    ASSERT_TRUE(rig_->chooseTopBarRow("Left Half"));
    EXPECT_EQ(settledFrame("window", kLeftHalf), kLeftHalf) << rig_->kestroLog();

    rig_->kestro().terminate();
    EXPECT_TRUE(waitUntil([&] { return !rig_->topBar(); })) << "the button stays after Kestro quit";
}

// A user's first start of Kestro where the Shell has never seen its extension: Kestro installs
// the form this Shell loads, says in the log that it loads at the next login, and after that
// login everything works. (The world switches the extension on in the user's settings itself.)
TEST_F(GnomeTopBar, FirstRunInstallsTheExtensionWhichWorksAfterTheNextLogin) {
    GnomeRig::Options options;
    options.extension = false;
    ASSERT_TRUE(start(options)) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    const std::string log = rig_->kestroLog();
    EXPECT_NE(log.find("installed its GNOME Shell extension for this user"), std::string::npos)
        << log;
    EXPECT_NE(log.find("loads at the next login"), std::string::npos) << log;
    const std::string metadata =
        readText(rig_->directory() /
                 "home/.local/share/gnome-shell/extensions/kestro@kestro.io/metadata.json");
    // The running Shell's version is among those the installed form names.
    const std::string shell = "\"" + std::to_string(KESTRO_GNOME_SHELL_MAJOR) + "\"";
    EXPECT_NE(metadata.find(shell), std::string::npos) << "the form GNOME " << shell << " loads";
    const std::string settings =
        readText(rig_->directory() / "home/.config/glib-2.0/settings/keyfile");
    EXPECT_NE(settings.find("kestro@kestro.io"), std::string::npos) << settings;
    // Until then a command cannot move anything, and says so.
    std::string err;
    EXPECT_NE(rig_->runKestro({"left-half"}, &err), 0) << err;
    EXPECT_NE(err.find("loads at the next login"), std::string::npos) << err;

    // The next login: a new Shell loads the extension, and Kestro, started again by the session,
    // has its menu in the top bar and moves windows; nothing is installed a second time.
    ASSERT_TRUE(rig_->newLogin()) << rig_->error();
    ASSERT_TRUE(rig_->startKestro()) << rig_->error();
    EXPECT_EQ(rig_->kestroLog().find("installed its GNOME Shell extension"), std::string::npos)
        << rig_->kestroLog();
    EXPECT_GT(rows().size(), static_cast<size_t>(kCommands));
    ASSERT_TRUE(rig_->startWindow("window", false)) << rig_->error();
    ASSERT_EQ(rig_->runKestro({"left-half"}, &err), 0) << err;
    EXPECT_EQ(settledFrame("window", kLeftHalf), kLeftHalf) << rig_->kestroLog();
}

}  // namespace
}  // namespace kestro::gnometest
