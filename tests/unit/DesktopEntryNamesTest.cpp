#include "platform/files/DesktopEntryNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

// Two data folders as a desktop has them: the user's own, then the system's.
class DesktopEntryNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = freshTempPath("kestro-entries-");
        fs::create_directories(user() / "applications");
        fs::create_directories(system() / "applications" / "kde");
        entry(system(), "org.gnome.Terminal",
              "Name=Terminal\nName[de]=Terminal (GNOME)\nName[zh_CN]=终端\n"
              "StartupWMClass=Gnome-terminal\n");
        entry(system(), "org.example.Editor", "Name=Example Editor\nName[fr_CA]=Éditeur\n");
        entry(system(), "xterm", "Name=XTerm\nName[de]=X-Terminal\n");
        entry(system(), "debian-uxterm", "Name=UXTerm\nStartupWMClass=UXTerm\n");
        entry(system(), "helper", "Name=Background Helper\nNoDisplay=true\nStartupWMClass=files\n");
        entry(system(), "files", "Name=Files\\sand Folders\nStartupWMClass=files\n");
        entry(system() / "applications" / "kde", "calc", "Name=KCalc\nStartupWMClass=kcalc\n",
              true);
        entry(system(), "gone", "Name=Uninstalled\nStartupWMClass=Gone\n");
        // The user's copy hides the system's.
        entry(user(), "gone", "Name=Gone\nHidden=true\n");
        entry(system(), "link", "Name=A Link\nStartupWMClass=Link\n", false, "Link");
        entry(system(), "late-group",
              "Name=Right\n[Desktop Action new]\nName=Wrong\n"
              "StartupWMClass=Late\n");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path user() const { return root_ / "home-share"; }
    fs::path system() const { return root_ / "usr-share"; }

    void entry(const fs::path& folder, const std::string& id, const std::string& keys,
               bool directly = false, const std::string& type = "Application") {
        const fs::path dir = directly ? folder : folder / "applications";
        writeFile(dir / (id + ".desktop"),
                  "# a comment\n[Desktop Entry]\nType=" + type + "\n" + keys);
    }
    DesktopEntryNames names() const { return DesktopEntryNames({user(), system()}); }

    fs::path root_;
};

TEST_F(DesktopEntryNamesTest, FindsTheApplicationsNameTheWayDesktopsMatchWindows) {
    auto lookup = names();
    const struct {
        const char* wmClass;
        const char* instance;
        const char* language;
        std::optional<std::string> name;
    } cases[] = {
        {"Gnome-terminal", "gnome-terminal-server", "en", "Terminal"},
        {"Gnome-terminal", "gnome-terminal-server", "de", "Terminal (GNOME)"},
        {"Gnome-terminal", "gnome-terminal-server", "zh-Hans", "终端"},
        {"Gnome-terminal", "gnome-terminal-server", "ja", "Terminal"},
        // No StartupWMClass: the entry's name against the class, then the instance.
        {"XTerm", "xterm", "de", "X-Terminal"},
        {"Other", "xterm", "en", "XTerm"},
        {"UXTerm", "uxterm", "en", "UXTerm"},
        // A reverse-domain entry by its last part; a country's name for the language.
        {"Editor", "editor", "fr", "Éditeur"},
        // A launcher in the menus wins over a hidden helper of the same class, also when only
        // the case differs; escapes are read.
        {"Files", "org.files", "en", "Files and Folders"},
        // Entries in subfolders of applications/ count.
        {"kcalc", "kcalc", "en", "KCalc"},
        // Hidden by the user's own entry, not an application, or the name of another group.
        {"Gone", "gone", "en", std::nullopt},
        {"Link", "link", "en", std::nullopt},
        {"Late", "late-group", "en", "Right"},
        {"Unknown", "unknown", "en", std::nullopt},
        {"", "", "en", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookup.nameFor(c.wmClass, c.instance, c.language), c.name)
            << c.wmClass << "/" << c.instance << " in " << c.language;
}

// A program installed while Kestro runs is found without a restart.
TEST_F(DesktopEntryNamesTest, ANewEntryIsFoundOnceItsFolderChanged) {
    auto lookup = names();
    ASSERT_EQ(lookup.nameFor("Newapp", "newapp", "en"), std::nullopt);
    const auto before = fs::last_write_time(user() / "applications");
    entry(user(), "newapp", "Name=New App\n");
    // Folders' times are coarse on some file systems: make the change visible.
    fs::last_write_time(user() / "applications", before + std::chrono::seconds(2));
    EXPECT_EQ(lookup.nameFor("Newapp", "newapp", "en"), "New App");
}

TEST(DesktopEntryNamesDefaultsTest, FollowTheXdgDataVariables) {
    const char* savedHome = std::getenv("XDG_DATA_HOME");
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    const std::string home = savedHome ? savedHome : "", dirs = savedDirs ? savedDirs : "";
    setenv("XDG_DATA_HOME", "/h/share", 1);
    setenv("XDG_DATA_DIRS", "/a:relative:/b", 1);
    EXPECT_EQ(DesktopEntryNames::defaultDataFolders(),
              (std::vector<fs::path>{"/h/share", "/a", "/b"}));
    unsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(DesktopEntryNames::defaultDataFolders(),
              (std::vector<fs::path>{"/h/share", "/usr/local/share", "/usr/share"}));
    if (savedHome)
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    if (savedDirs) setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
}

}  // namespace
}  // namespace kestro
