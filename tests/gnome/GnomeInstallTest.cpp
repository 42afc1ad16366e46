// Kestro installing its extension for the user on a real GNOME Shell: the user's settings are
// written back as they were, their escapes included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "GnomeRig.h"

namespace kestro::gnometest {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Entries of enabled-extensions that GLib writes with escapes (a line break, a quote) come back
// unchanged beside Kestro's, which is added.
TEST(GnomeInstall, EnabledExtensionsKeepTheirEscapes) {
    GnomeRig::Options options;
    options.extension = false;
    GnomeRig rig(options);
    ASSERT_TRUE(rig.start()) << rig.error();
    const auto keyfile = rig.directory() / "home/.config/glib-2.0/settings/keyfile";
    // The user's list, read by the next Shell as it starts. A Shell that stops may write the
    // settings it read back over the file: then the list is written again and read by a Shell
    // that knows it.
    const std::string list = R"(['line\nbreak@x', "it's@x", 'tab\tx@y'])";
    for (int login = 0; login < 3 && readText(keyfile).find(list) == std::string::npos; ++login) {
        std::ofstream(keyfile) << "[org/gnome/shell]\nwelcome-dialog-last-shown-version='999'\n"
                               << "enabled-extensions=" << list << "\n";
        ASSERT_TRUE(rig.newLogin()) << rig.error();
    }
    ASSERT_NE(readText(keyfile).find(list), std::string::npos) << readText(keyfile);
    ASSERT_TRUE(rig.startKestro()) << rig.error();
    EXPECT_NE(rig.kestroLog().find("added kestro@kestro.io"), std::string::npos) << rig.kestroLog();
    const std::string settings = readText(keyfile);
    EXPECT_NE(settings.find(R"(enabled-extensions=['line\nbreak@x', "it's@x", 'tab\tx@y', )"
                            R"('kestro@kestro.io'])"),
              std::string::npos)
        << settings;
}

}  // namespace
}  // namespace kestro::gnometest
