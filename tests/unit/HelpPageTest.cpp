/*
 * Checks the help pages that ship with the program and the URLs used to open them. The first test
 * reads the page files from the resource folder set at build time; the second passes paths to
 * fileURL() and needs no files.
 */
#include "settings/HelpPage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kestro {
namespace {

TEST(HelpPageTest, EveryInterfaceLanguageShipsAWindowControlPageThatNamesTheChecks) {
    for (const char* lang : {"en", "de", "es", "fr", "ja", "ru", "zh-Hans"}) {
        SCOPED_TRACE(lang);
        std::ifstream in(std::string(KESTRO_RESOURCES_DIR) + "/help/" + lang +
                         "/window-control.html");
        ASSERT_TRUE(in);
        std::ostringstream text;
        text << in.rdbuf();
        // These strings must stay as they are in a translated page: the language mark, the
        // character set, and the names and commands a reader has to type or recognise.
        for (const std::string& needed :
             {std::string("<html lang=\"") + lang + "\">", std::string("<meta charset=\"utf-8\">"),
              std::string("_NET_SUPPORTING_WM_CHECK"), std::string("xprop -root"),
              std::string("wmctrl -m"), std::string("openbox"), std::string("xfwm4"),
              std::string("fluxbox"), std::string("icewm"), std::string("Kestro")})
            EXPECT_NE(text.str().find(needed), std::string::npos) << needed;
    }
}

TEST(HelpPageTest, FileURLsPercentEncodeEverythingButPlainPathCharacters) {
    // Encoding works on UTF-8 bytes, so ö becomes %C3%B6. Slashes stay, while quotes, $, ; and
    // backticks are encoded, leaving nothing a shell would act on.
    const struct {
        std::string path;
        std::string url;
    } cases[] = {
        {"/usr/share/kestro/help/en/window-control.html",
         "file:///usr/share/kestro/help/en/window-control.html"},
        {"/opt/My Apps/it's \"100%\"#?.html",
         "file:///opt/My%20Apps/it%27s%20%22100%25%22%23%3F.html"},
        {"/home/jörg/$(x);`y`", "file:///home/j%C3%B6rg/%24%28x%29%3B%60y%60"},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpPage::fileURL(c.path), c.url) << c.path;
}

}  // namespace
}  // namespace kestro
