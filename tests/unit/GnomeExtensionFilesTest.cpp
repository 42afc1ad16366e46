// Kestro's copy of its GNOME Shell extension in a user's extensions folder: whatever Kestro did
// not write there is kept, and every failure is said as it is.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Files.h"
#include "platform/gnome/GnomeExtensionFiles.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using GnomeExtensionFiles::Result;

constexpr const char* kProgram = "/opt/kestro/bin/kestro";

// Every file under a folder (links not followed) with its contents, or a link's target.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    if (fs::is_symlink(root)) return {{"->", fs::read_symlink(root).string()}};
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const auto rel = fs::relative(e.path(), root).string();
        if (e.is_symlink())
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file())
            out[rel] = readFile(e.path());
    }
    return out;
}

class GnomeExtensionFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = freshTempPath("kestro-extension-files-");
        source = root / "build/gnome-shell/kestro@kestro.io";
        extensions = root / "home/.local/share/gnome-shell/extensions";
        place = extensions / "kestro@kestro.io";
        fs::create_directories(source / "icons");
        writeFile(source / "metadata.json", R"({"uuid": "kestro@kestro.io"})");
        writeFile(source / "extension.js", "// version 2\n");
        writeFile(source / "icons/tray.svg", "<svg/>");
        // The build names its own program; the copy names the one installing it.
        writeFile(source / GnomeExtensionFiles::kExecutableFile, "/build/kestro\n");
        fs::create_directories(extensions);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(extensions, fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }

    Result install() {
        log.clear();
        return GnomeExtensionFiles::install(source, place, kProgram,
                                            [this](const std::string& l) { log.push_back(l); });
    }
    std::string logText() const {
        std::string text;
        for (const auto& l : log) text += l + "\n";
        return text;
    }
    // The folders beside the copy that Kestro set aside.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(extensions))
            if (e.path().filename().string().rfind("kestro@kestro.io.set-aside-", 0) == 0)
                out.push_back(e.path());
        return out;
    }
    void expectKestrosCopyAt(const fs::path& folder) {
        EXPECT_EQ(readFile(folder / "extension.js"), readFile(source / "extension.js"));
        EXPECT_EQ(readFile(folder / "icons/tray.svg"), "<svg/>");
        EXPECT_EQ(readFile(folder / GnomeExtensionFiles::kExecutableFile),
                  std::string(kProgram) + "\n");
        EXPECT_TRUE(GnomeExtensionFiles::isKestrosCopy(folder));
    }

    fs::path root, source, extensions, place;
    std::vector<std::string> log;
};

// The first install writes Kestro's copy naming this program; the same again changes nothing; a
// newer Kestro replaces its own earlier copy in place, setting nothing aside.
TEST_F(GnomeExtensionFilesTest, KestrosOwnCopyIsWrittenAndKeptUpToDate) {
    ASSERT_EQ(install(), Result::installed) << logText();
    expectKestrosCopyAt(place);
    EXPECT_EQ(install(), Result::unchanged) << logText();

    writeFile(source / "extension.js", "// version 3\n");
    fs::remove(source / "icons/tray.svg");
    ASSERT_EQ(install(), Result::installed) << logText();
    EXPECT_EQ(readFile(place / "extension.js"), "// version 3\n");
    EXPECT_FALSE(fs::exists(place / "icons/tray.svg")) << "a file Kestro no longer ships goes";
    EXPECT_TRUE(setAside().empty());
    EXPECT_EQ(entries(extensions), std::vector<std::string>{"kestro@kestro.io"});
}

// A folder Kestro did not write, or its own copy the user changed since, is moved aside whole
// and named in the log; Kestro's copy takes its place.
TEST_F(GnomeExtensionFilesTest, ACopyThatIsNotKestrosIsSetAsideWhole) {
    const std::vector<std::function<void()>> foreign = {
        // Someone else's folder under Kestro's name.
        [&] {
            fs::create_directories(place);
            writeFile(place / "metadata.json", R"({"uuid": "kestro@kestro.io", "mine": 1})");
            writeFile(place / "notes.txt", "my notes");
        },
        // Kestro's copy, with a file of the user's added and one edited.
        [&] {
            ASSERT_EQ(install(), Result::installed);
            writeFile(place / "notes.txt", "my notes");
            writeFile(place / "extension.js", "// my tweak\n");
        },
    };
    for (std::size_t i = 0; i < foreign.size(); ++i) {
        SCOPED_TRACE(i);
        fs::remove_all(extensions);
        fs::create_directories(extensions);
        foreign[i]();
        const auto before = snapshot(place);
        ASSERT_EQ(install(), Result::installed) << logText();
        const auto aside = setAside();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(snapshot(aside[0]), before) << "the user's files, as they were";
        EXPECT_NE(logText().find(aside[0].string()), std::string::npos) << logText();
        expectKestrosCopyAt(place);
    }
}

// A link the user put there stays a link: to Kestro's copy kept elsewhere, that copy is updated
// where it is; to anything else, the link itself is set aside (still leading where it did) and
// the folder it leads to is left untouched.
TEST_F(GnomeExtensionFilesTest, ALinkStaysALink) {
    const fs::path elsewhere = root / "dotfiles/kestro@kestro.io";
    ASSERT_EQ(GnomeExtensionFiles::install(source, elsewhere, kProgram, [](const std::string&) {}),
              Result::installed);
    fs::create_symlink(elsewhere, place);
    writeFile(source / "extension.js", "// version 3\n");
    ASSERT_EQ(install(), Result::installed) << logText();
    EXPECT_TRUE(fs::is_symlink(place));
    EXPECT_EQ(fs::read_symlink(place), elsewhere);
    EXPECT_EQ(readFile(elsewhere / "extension.js"), "// version 3\n");
    EXPECT_TRUE(setAside().empty());

    fs::remove(place);
    const fs::path theirs = root / "projects/other-extension";
    fs::create_directories(theirs);
    writeFile(theirs / "extension.js", "// theirs\n");
    fs::create_symlink(theirs, place);
    const auto before = snapshot(theirs);
    ASSERT_EQ(install(), Result::installed) << logText();
    const auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(fs::is_symlink(aside[0]));
    EXPECT_EQ(fs::read_symlink(aside[0]), theirs);
    EXPECT_EQ(snapshot(theirs), before);
    EXPECT_FALSE(fs::is_symlink(place));
    expectKestrosCopyAt(place);
}

// In a folder Kestro may not write to, the install fails with the system's own error, claims
// nothing, and leaves what is there as it was. Run as a user without rights there (root writes
// anywhere, so the check drops to nobody when the tests run as root).
TEST_F(GnomeExtensionFilesTest, AReadOnlyFolderFailsPlainlyAndChangesNothing) {
    fs::create_directories(place);
    writeFile(place / "metadata.json", R"({"uuid": "kestro@kestro.io", "mine": 1})");
    const auto before = snapshot(extensions);
    const bool root_ = ::geteuid() == 0;
    if (root_) {
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    }
    fs::permissions(extensions, fs::perms(0555));

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        if (root_ && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        const Result result = install();
        const std::string text = logText();
        if (::write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            ::_exit(91);
        ::_exit(static_cast<int>(result));
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(Result::failed)) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    EXPECT_EQ(text.find("moved it to"), std::string::npos) << text;
    fs::permissions(extensions, fs::perms::owner_all);
    EXPECT_EQ(snapshot(extensions), before);
}

}  // namespace
}  // namespace kestro
