/*
 * Checks how a GNOME Shell extension folder gets installed for the user, kept current, or left out
 * because the system already has a copy. The fixture builds a temporary tree with one source and
 * two search folders, the user's first and the system's second, and ensure() works on those real
 * files. The outcome it returns is compared with what is then on disk. The order of the search
 * folders is checked apart, on plain strings, without touching the disk.
 */
#include "platform/gnome/GnomeExtensionInstall.h"

#include <gtest/gtest.h>

#include "Files.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using Outcome = GnomeExtensionInstall::Outcome;

class GnomeExtensionInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = freshTempPath("kestro-extension-");
        source_ = root_ / "build/gnome-shell/extensions" / GnomeExtensionInstall::kUuid;
        fs::create_directories(source_);
        writeFile(source_ / "metadata.json", R"({"uuid": "kestro@kestro.io"})");
        // The script's one line stands for the build: a test rewrites it to make a newer one and
        // reads it back to see which is installed.
        writeFile(source_ / "extension.js", "// one\n");
        folders_ = {root_ / "home/gnome-shell/extensions", root_ / "usr/gnome-shell/extensions"};
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path user() const { return folders_[0] / GnomeExtensionInstall::kUuid; }

    fs::path root_, source_;
    std::vector<fs::path> folders_;
};

// First run from the build tree installs it for the user; the next one finds it in place; a
// newer build replaces it whole.
TEST_F(GnomeExtensionInstallTest, InstallsForTheUserThenKeepsItCurrent) {
    auto result = GnomeExtensionInstall::ensure(source_, folders_);
    EXPECT_EQ(result.outcome, Outcome::installed);
    EXPECT_EQ(result.folder, user());
    EXPECT_EQ(readFile(user() / "extension.js"), "// one\n");

    EXPECT_EQ(GnomeExtensionInstall::ensure(source_, folders_).outcome, Outcome::upToDate);

    writeFile(source_ / "extension.js", "// two\n");
    // The source has no such file, so its absence after the update shows that the folder was
    // replaced and not copied over.
    writeFile(user() / "left-over.js", "// from an older build\n");
    EXPECT_EQ(GnomeExtensionInstall::ensure(source_, folders_).outcome, Outcome::updated);
    EXPECT_EQ(entries(user()), (std::vector<std::string>{"extension.js", "metadata.json"}));
    EXPECT_EQ(readFile(user() / "extension.js"), "// two\n");
    // Nothing but the extension's folder may remain in the parent, so an update cannot leave a
    // working copy or backup beside it.
    EXPECT_EQ(entries(folders_[0]), (std::vector<std::string>{GnomeExtensionInstall::kUuid}));
}

// A copy the system has (from the package) is the one the Shell loads: nothing is put beside it.
// Without a copy of its own Kestro installs nothing.
TEST_F(GnomeExtensionInstallTest, LeavesASystemCopyAloneAndNeedsASource) {
    fs::create_directories(folders_[1] / GnomeExtensionInstall::kUuid);
    writeFile(folders_[1] / GnomeExtensionInstall::kUuid / "metadata.json", "{}");
    auto result = GnomeExtensionInstall::ensure(source_, folders_);
    EXPECT_EQ(result.outcome, Outcome::systemWide);
    EXPECT_FALSE(fs::exists(user()));

    // The system copy has to go first, or the next call could stop at systemWide before it looks
    // at the source.
    fs::remove_all(folders_[1]);
    EXPECT_EQ(GnomeExtensionInstall::ensure(root_ / "nowhere", folders_).outcome,
              Outcome::noSource);
    EXPECT_FALSE(fs::exists(user()));
}

TEST(GnomeExtensionFoldersTest, FollowTheXdgDataFolders) {
    using V = std::vector<fs::path>;
    EXPECT_EQ(GnomeExtensionInstall::searchFolders("", "/home/u", ""),
              (V{"/home/u/.local/share/gnome-shell/extensions",
                 "/usr/local/share/gnome-shell/extensions", "/usr/share/gnome-shell/extensions"}));
    // A set data folder displaces the one under the home, and the empty entry between the two
    // colons is dropped.
    EXPECT_EQ(GnomeExtensionInstall::searchFolders("/data", "/home/u", "/opt/share::/usr/share"),
              (V{"/data/gnome-shell/extensions", "/opt/share/gnome-shell/extensions",
                 "/usr/share/gnome-shell/extensions"}));
}

}  // namespace
}  // namespace kestro
