#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BackendTest.h"
#include "settings/HelpPage.h"

namespace kestro::x11test {
namespace {

namespace fs = std::filesystem;

// The real workspace in this process, on a server with no window manager, with an xdg-open of
// the test's own first in PATH that writes down its parent process and the arguments it got, one
// per line.
class WorkspaceOpenURLTest : public BackendTest {
protected:
    void SetUp() override {
        X11Rig& rig = makeRig();
        ASSERT_TRUE(rig.startServer()) << rig.error();
        bin_ = rig.directory() / "fake-bin";
        fs::create_directories(bin_);
        record_ = rig.directory() / "xdg-open.record";
        std::ofstream(bin_ / "xdg-open")
            << "#!/bin/sh\n"
            << "{ echo \"$PPID\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '"
            << record_.string() << ".tmp'\n"
            << "mv '" << record_.string() << ".tmp' '" << record_.string() << "'\n";
        fs::permissions(bin_ / "xdg-open", fs::perms(0755));
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "/usr/bin:/bin";
        setenv("PATH", (bin_.string() + ":" + savedPath_).c_str(), 1);
        startBackend();
    }

    void TearDown() override {
        BackendTest::TearDown();
        setenv("PATH", savedPath_.c_str(), 1);
    }

    std::vector<std::string> recorded() {
        std::ifstream in(record_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path bin_;
    fs::path record_;
    std::string savedPath_;
};

TEST_F(WorkspaceOpenURLTest, HandsXdgOpenTheFileURLAsOneArgumentWithNoShellBetween) {
    Workspace& workspace = platform_->workspace();
    // No settings page of the desktop's own: the app opens its help page instead.
    EXPECT_EQ(workspace.windowControlSettingsURL(), std::nullopt);

    const std::string page = HelpPage::fileURL("/usr/share/kestro/help/en/window-control.html");
    ASSERT_TRUE(workspace.openURL(page));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(record_); }));
    EXPECT_EQ(recorded(), (std::vector<std::string>{std::to_string(getpid()), page}));

    // Whatever a URL holds reaches xdg-open as it is: a shell would have run or split this.
    fs::remove(record_);
    const std::string hostile =
        "file:///srv/a b/it's $(touch " + (rig_->directory() / "ran").string() + ");`true` *.html";
    ASSERT_TRUE(workspace.openURL(hostile));
    ASSERT_TRUE(waitUntil([&] { return fs::exists(record_); }));
    EXPECT_EQ(recorded(), (std::vector<std::string>{std::to_string(getpid()), hostile}));
    EXPECT_FALSE(fs::exists(rig_->directory() / "ran"));
}

}  // namespace
}  // namespace kestro::x11test
