/*
 * Exercises the desktop entry that starts a program at login, on real files under a fresh
 * temporary folder: writing and removing it, judging whether it is in effect, and quoting and
 * parsing its Exec value. The shared fixture builds an autostart folder and an executable before
 * each test, and every entry object is made from those two paths. Failure cases are a table of
 * callbacks: each one breaks the folder or the entry first, then one parameterised test takes a
 * snapshot, registers or unregisters, and compares error and folder contents. Some cases mount a
 * tmpfs, so teardown has to unmount and restore permissions before it deletes.
 */
#include "platform/files/XdgAutostartEntry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "Files.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so the child inherits
// this process's environment.
extern char** environ;

namespace kestro {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Text of an errno value, used to build the wording that an entry's error must contain.
std::string reason(int error) {
    return std::generic_category().message(error);
}

// Runs a program with no shell between; its exit status and everything it printed.
std::pair<int, std::string> run(const std::string& program, const Strings& arguments) {
    int out[2];
    if (pipe(out) != 0) return {-1, "pipe failed"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error share one pipe, so a caller that expects empty output
    // also catches warnings.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Owns the characters argv points into. It must be complete before the pointers are taken, as
    // growing it later could move the strings.
    Strings storage{program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the read loop: while it is open, read
    // never reports end of file and the loop would hang.
    close(out[1]);
    std::string text;
    char buffer[512];
    // Reads to the end before waiting. Waiting first could deadlock, with the child blocked on a
    // full pipe and the parent blocked on the child.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    // posix_spawnp returns the error number itself rather than setting errno. There is no child to
    // wait for in this case.
    if (spawned != 0) return {-1, program + " could not be started: " + reason(spawned)};
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is reported as -1, which cannot be mistaken
    // for success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The accessors and mountTmpfs are public because the failure table's callbacks are not members
// and reach the fixture only through a reference.
class XdgAutostartEntryTest : public ::testing::Test {
public:
    const fs::path& dir() const { return dir_; }
    fs::path file() const { return dir_ / "kestro.desktop"; }
    // A tmpfs over the autostart folder; false where mounting is not allowed.
    bool mountTmpfs(const std::string& options) {
        // The mount hides whatever dir_ held before, so files for a case must be written after it.
        // The result is remembered for TearDown.
        mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return mounted_;
    }

protected:
    void SetUp() override {
        root_ = freshTempPath("kestro-autostart-");
        dir_ = root_ / "config" / "autostart";
        fs::create_directories(dir_);
        // Where an installed program may well live: spaces and a quote in the path.
        fs::create_directories(root_ / "My Apps");
        exe_ = root_ / "My Apps" / "kes\"tro";
        // The executable bit matters: an entry whose program exists but cannot be run counts as
        // off.
        writeFile(exe_, "#!/bin/sh\n", fs::perms(0755));
    }
    void TearDown() override {
        // Unmounting comes first, since a read-only tmpfs would refuse the deletions below.
        // MNT_DETACH detaches the mount even if something still has it open.
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ec;
        // A case may have taken write permission from the folder, and without it remove_all could
        // not delete the entries inside. The error code overloads keep cleanup from throwing when
        // dir_ is missing.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }

    // Built anew on each call, so a test that changes exe_ gets an entry for the new path.
    XdgAutostartEntry entry() const { return XdgAutostartEntry(dir_, exe_.string()); }

    fs::path root_;
    fs::path dir_;
    fs::path exe_;
    bool mounted_ = false;
};

TEST_F(XdgAutostartEntryTest, RegisterWritesTheEntryAndUnregisterRemovesItLeavingOtherEntries) {
    writeFile(dir_ / "user-own.desktop", "[Desktop Entry]\nType=Application\nName=Mine\n");
    writeFile(dir_ / "kestro.desktop~", "an editor's backup");
    auto login = entry();

    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(login.registerApp(), std::nullopt);
    EXPECT_EQ(login.registerApp(), std::nullopt);  // again: simply rewritten
    EXPECT_TRUE(login.isEnabled());
    EXPECT_EQ(readFile(file()), XdgAutostartEntry::contents(exe_.string()));
    // The desktop's list of programs started at login shows it with its icon and what it does.
    EXPECT_NE(readFile(file()).find("\nIcon=kestro\n"), std::string::npos);
    EXPECT_NE(readFile(file()).find("\nComment="), std::string::npos);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms(0644));
    // Listing the whole folder also shows that neither registration left a temporary file behind.
    EXPECT_EQ(entries(dir_), (Strings{"kestro.desktop", "kestro.desktop~", "user-own.desktop"}));

    EXPECT_EQ(login.unregisterApp(), std::nullopt);
    EXPECT_EQ(login.unregisterApp(), std::nullopt);  // nothing left to remove is still success
    EXPECT_FALSE(login.isEnabled());
    EXPECT_EQ(entries(dir_), (Strings{"kestro.desktop~", "user-own.desktop"}));
    EXPECT_EQ(readFile(dir_ / "kestro.desktop~"), "an editor's backup");
}

TEST_F(XdgAutostartEntryTest, RegisterTurnsAnEntryTheUserHidOrPointedElsewhereBackOn) {
    // Two ways for an entry to exist and yet be off: a Hidden line after otherwise correct
    // contents, and an Exec path where no program exists.
    for (const std::string& before :
         {XdgAutostartEntry::contents(exe_.string()) + "Hidden=true\n",
          XdgAutostartEntry::contents((root_ / "old-place" / "kestro").string())}) {
        writeFile(file(), before);
        ASSERT_FALSE(entry().isEnabled());
        EXPECT_EQ(entry().registerApp(), std::nullopt);
        EXPECT_TRUE(entry().isEnabled());
        EXPECT_EQ(readFile(file()), XdgAutostartEntry::contents(exe_.string()));
    }
}

// An entry kept with the user's dotfiles and linked into place stays a link, with its mode.
TEST_F(XdgAutostartEntryTest, RegisterRewritesALinkedEntryWhereItLives) {
    const fs::path kept = root_ / "dotfiles" / "kestro.desktop";
    fs::create_directories(kept.parent_path());
    // Mode 0600 differs from the 0644 of a newly created entry, so the check below can tell a kept
    // mode from a default one.
    writeFile(kept, XdgAutostartEntry::contents("/old/kestro"), fs::perms(0600));
    fs::create_symlink(kept, file());

    EXPECT_EQ(entry().registerApp(), std::nullopt);
    EXPECT_TRUE(entry().isEnabled());
    // Renaming a new file over the entry's path would replace the link itself and leave the
    // dotfiles copy stale; this and the next check catch both.
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(readFile(kept), XdgAutostartEntry::contents(exe_.string()));
    EXPECT_EQ(fs::status(kept).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(entries(dir_), Strings{"kestro.desktop"});
}

TEST_F(XdgAutostartEntryTest, RegisterCreatesAMissingAutostartFolder) {
    fs::remove_all(root_ / "config");
    EXPECT_EQ(entry().registerApp(), std::nullopt);
    EXPECT_TRUE(entry().isEnabled());
}

TEST_F(XdgAutostartEntryTest, WithoutAKnownExecutableNothingIsWritten) {
    // An empty path and a bare name are both refused, and the refusal must come before anything is
    // written to the folder.
    for (const std::string& exe : {std::string(), std::string("kestro")}) {
        auto error = XdgAutostartEntry(dir_, exe).registerApp();
        EXPECT_TRUE(error && error->kind == LoginItemError::Kind::programUnknown) << exe;
        EXPECT_TRUE(entries(dir_).empty()) << exe;
    }
}

TEST_F(XdgAutostartEntryTest, StateIsOnOnlyForAnEffectiveEntry) {
    // The cases append lines to this text, so they rely on it ending with a newline and still
    // being inside the [Desktop Entry] group.
    const std::string ours = XdgAutostartEntry::contents(exe_.string());
    writeFile(root_ / "plain-file", "not a program");
    const struct {
        const char* name;
        std::optional<std::string> contents;  // none: no entry at all
        bool enabled;
    } cases[] = {
        {"no entry", std::nullopt, false},
        {"the entry Kestro writes", ours, true},
        {"hidden by the user", ours + "Hidden=true\n", false},
        {"hidden, with spaces around =", ours + "Hidden = true\n", false},
        {"explicitly not hidden", ours + "Hidden=false\n", true},
        {"hidden only in another group", ours + "[Desktop Action x]\nHidden=true\n", true},
        {"switched off in GNOME's or Cinnamon's settings",
         ours + "X-GNOME-Autostart-enabled=false\n", false},
        {"switched off in MATE's settings", ours + "X-MATE-Autostart-enabled=false\n", false},
        {"switched on again", ours + "X-GNOME-Autostart-enabled=true\n", true},
        {"program gone",
         "[Desktop Entry]\nType=Application\nExec=" + (root_ / "gone").string() + "\n", false},
        {"program not executable",
         "[Desktop Entry]\nType=Application\nExec=" + (root_ / "plain-file").string() + "\n",
         false},
        {"a program found through PATH", "[Desktop Entry]\nType=Application\nExec=sh -c true\n",
         true},
        {"no Exec", "[Desktop Entry]\nType=Application\nName=Kestro\n", false},
        {"Exec only in another group",
         "[Desktop Entry]\nType=Application\n[Other]\nExec=" + exe_.string() + "\n", false},
        {"unterminated quote", "[Desktop Entry]\nExec=\"" + exe_.string() + "\n", false},
    };
    for (const auto& c : cases) {
        // Each case starts without an entry. Removing a missing file is no error, so the first
        // round passes here too.
        fs::remove(file());
        if (c.contents) writeFile(file(), *c.contents);
        EXPECT_EQ(entry().isEnabled(), c.enabled) << c.name;
    }

    fs::remove(file());
    fs::create_directory(file());
    EXPECT_FALSE(entry().isEnabled()) << "a folder in the entry's place";
}

// Two layers of escaping add up. In /opt/a"b/kestro the quote becomes \" inside the quoted
// argument, then the backslash is doubled for the file's string syntax, giving \\". A backslash in
// the path therefore ends up as four. A percent sign is doubled but does not by itself call for
// quotes.
TEST_F(XdgAutostartEntryTest, ExecQuotesAndEscapesPathsAsDesktopEntriesRequire) {
    const struct {
        std::string path;
        std::string exec;  // as written in the file
    } cases[] = {
        {"/usr/bin/kestro", "/usr/bin/kestro"},
        {"/opt/My Apps/kestro", R"("/opt/My Apps/kestro")"},
        {"/opt/a\"b/kestro", R"("/opt/a\\"b/kestro")"},
        {"/opt/a$b`c/kestro", R"("/opt/a\\$b\\`c/kestro")"},
        {"/opt/a\\b/kestro", R"("/opt/a\\\\b/kestro")"},
        {"/opt/100%/kestro", "/opt/100%%/kestro"},
        {"/opt/50% off/kestro", R"("/opt/50%% off/kestro")"},
        {"/opt/it's/kestro", R"("/opt/it's/kestro")"},
        {"/opt/tab\there/kestro", R"("/opt/tab\there/kestro")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgAutostartEntry::execValue(c.path), c.exec) << c.path;
        // The parser must undo the writer exactly; otherwise an entry just written could be judged
        // to point at some other program.
        EXPECT_EQ(XdgAutostartEntry::programOf(c.exec), c.path) << c.exec;
    }
}

// Only the program is returned: leading spaces are skipped, arguments and field codes dropped, and
// \s read as a space. An unterminated quote or an empty program gives no value.
TEST_F(XdgAutostartEntryTest, ReadsTheProgramOfHandWrittenExecValues) {
    const struct {
        std::string exec;
        std::optional<std::string> program;
    } cases[] = {
        {"kestro --hidden", "kestro"},
        {"  /usr/bin/kestro", "/usr/bin/kestro"},
        {R"("/opt/My Apps/kestro" %u)", "/opt/My Apps/kestro"},
        {R"("/opt/My\sApps/kestro")", "/opt/My Apps/kestro"},
        {R"("/opt/unterminated)", std::nullopt},
        {"", std::nullopt},
        {R"("")", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartEntry::programOf(c.exec), c.program) << c.exec;
}

TEST_F(XdgAutostartEntryTest, TheWrittenEntryPassesTheDesktopFileValidator) {
    fs::create_directories(root_ / "it's 100% \"ours\" $x");
    // The backslash is followed by a t on purpose of escaping: with one layer missing, the pair
    // would read back as a tab and name a different file.
    exe_ = root_ / "it's 100% \"ours\" $x" / "kes\\tro";
    writeFile(exe_, "#!/bin/sh\n", fs::perms(0755));
    ASSERT_EQ(entry().registerApp(), std::nullopt);

    // The validator has to be installed. Without it the status is not 0 and the test fails with
    // the reason in the output, rather than being skipped.
    auto [status, output] = run("desktop-file-validate", {file().string()});
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_TRUE(entry().isEnabled());
}

TEST_F(XdgAutostartEntryTest, DefaultFolderFollowsXdgConfigHomeOnlyWhenAbsolute) {
    // Copies the value, because the pointer from getenv may become invalid once setenv changes the
    // variable. No value means the variable was unset, which differs from set but empty.
    auto keep = [](const char* name) -> std::optional<std::string> {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    const auto savedXdg = keep("XDG_CONFIG_HOME");
    const auto savedHome = keep("HOME");
    const struct {
        std::optional<std::string> xdg;
        std::string expected;
    } cases[] = {
        {"/x/config", "/x/config/autostart"},
        {"relative/config", "/home/u/.config/autostart"},
        {"", "/home/u/.config/autostart"},
        {std::nullopt, "/home/u/.config/autostart"},
    };
    setenv("HOME", "/home/u", 1);
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(XdgAutostartEntry::defaultDirectory(), fs::path(c.expected)) << c.expected;
    }
    // The environment belongs to the whole test process, so both variables go back to their
    // earlier state, unset included. The EXPECT above does not return on failure, so this is still
    // reached.
    for (const auto& [name, value] :
         {std::pair{"XDG_CONFIG_HOME", savedXdg}, std::pair{"HOME", savedHome}}) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
}

// Failures come back naming the path and the reason, and change nothing but Kestro's own entry.
struct FailureCase {
    // Also becomes the end of the generated test's name, so it must be unique and made of
    // characters GoogleTest accepts there.
    const char* name;
    // Arranges the failure; returns the expected reason, or none when it cannot be arranged here.
    std::function<std::optional<std::string>(XdgAutostartEntryTest&)> arrange;
    // True calls registerApp, false calls unregisterApp; it also decides which error kind is
    // expected for a failure on the entry.
    bool registering;
    const char* pathInMessage;  // "entry" or "folder"
};

class XdgAutostartEntryFailureTest : public XdgAutostartEntryTest,
                                     public ::testing::WithParamInterface<FailureCase> {};

// The folder cannot be written: read-only for root (who ignores permission bits), else no
// write permission.
std::optional<std::string> makeFolderUnwritable(XdgAutostartEntryTest& t) {
    if (geteuid() == 0) {
        if (!t.mountTmpfs("size=64k")) return std::nullopt;
        // The old entry has to be written while the tmpfs is still writable; the remount below
        // then makes it read-only.
        writeFile(t.file(), "old entry");
        if (mount(nullptr, t.dir().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return std::nullopt;
        return reason(EROFS);
    }
    writeFile(t.file(), "old entry");
    // Mode 0555 still allows listing, which the snapshot needs, but no name can be created,
    // renamed or removed in the folder. TearDown gives the write permission back.
    fs::permissions(t.dir(), fs::perms(0555));
    return reason(EACCES);
}

const FailureCase kFailures[] = {
    {"FolderIsAFile",
     [](XdgAutostartEntryTest& t) -> std::optional<std::string> {
         // fs::remove deletes a directory only when it is empty, which holds here because SetUp
         // has just created it.
         fs::remove(t.dir());
         writeFile(t.dir(), "a file where the folder belongs");
         return "";
     },
     true, "folder"},
    {"EntryIsAFolderOnRegister",
     [](XdgAutostartEntryTest& t) -> std::optional<std::string> {
         fs::create_directory(t.file());
         return reason(EISDIR);
     },
     true, "entry"},
    {"EntryIsAFolderOnUnregister",
     [](XdgAutostartEntryTest& t) -> std::optional<std::string> {
         fs::create_directory(t.file());
         return reason(EISDIR);
     },
     false, "entry"},
    {"UnwritableFolderOnRegister", [](XdgAutostartEntryTest& t) { return makeFolderUnwritable(t); },
     true, "entry"},
    {"UnwritableFolderOnUnregister",
     [](XdgAutostartEntryTest& t) { return makeFolderUnwritable(t); }, false, "entry"},
    {"FullDisk",
     [](XdgAutostartEntryTest& t) -> std::optional<std::string> {
         if (!t.mountTmpfs("size=4k")) return std::nullopt;
         // Written before the disk is filled, so that there is an earlier entry whose survival can
         // be checked after the failed write.
         writeFile(t.file(), "old entry");
         // Fill the rest: the user's own file takes every block left.
         int fd = open((t.dir() / "filler.desktop").c_str(), O_WRONLY | O_CREAT, 0644);
         std::string block(1024, 'x');
         // Ends at the first write that stores nothing, which on a full tmpfs fails with ENOSPC.
         // The filler stays in place and becomes part of the snapshot.
         while (write(fd, block.data(), block.size()) > 0) {
         }
         close(fd);
         return reason(ENOSPC);
     },
     true, "entry"},
};

TEST_P(XdgAutostartEntryFailureTest, ReportsPathAndReasonAndLeavesTheFolderAsItWas) {
    const FailureCase& c = GetParam();
    // Has to run before the snapshot, so that the files it places count as the state to be
    // preserved.
    auto expectedReason = c.arrange(*this);
    if (!expectedReason) GTEST_SKIP() << "cannot arrange this failure here (needs a tmpfs mount)";

    std::error_code ec;
    // False when a plain file stands in the folder's place; there is then nothing to list, and the
    // comparison at the end is skipped.
    const bool listable = fs::is_directory(dir_, ec);
    const Strings before = listable ? entries(dir_) : Strings{};
    Strings contentsBefore;
    // A folder in the entry's place appears in the name list but has no contents to read, so only
    // regular files are compared by content.
    for (const auto& name : before)
        if (fs::is_regular_file(dir_ / name)) contentsBefore.push_back(readFile(dir_ / name));

    auto login = entry();
    auto error = c.registering ? login.registerApp() : login.unregisterApp();

    ASSERT_TRUE(error.has_value());
    const bool onEntry = std::string(c.pathInMessage) == "entry";
    EXPECT_EQ(error->path, (onEntry ? file() : dir_).string());
    // A failure on the folder has one kind, while a failure on the entry depends on the direction:
    // not written when registering, not removed when unregistering.
    EXPECT_EQ(error->kind, onEntry ? (c.registering ? LoginItemError::Kind::entryNotWritten
                                                    : LoginItemError::Kind::entryNotRemoved)
                                   : LoginItemError::Kind::folderNotCreated);
    // Looks for the system's wording as a part of the reason, so further text around it is
    // accepted.
    EXPECT_NE(error->reason.find(*expectedReason), std::string::npos) << error->reason;
    if (listable) {
        EXPECT_EQ(entries(dir_), before) << "no temporary file left behind";
        Strings contentsAfter;
        for (const auto& name : before)
            if (fs::is_regular_file(dir_ / name)) contentsAfter.push_back(readFile(dir_ / name));
        // An entry that could not be replaced or removed must keep its old text, not end up
        // truncated or half written.
        EXPECT_EQ(contentsAfter, contentsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, XdgAutostartEntryFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kestro
