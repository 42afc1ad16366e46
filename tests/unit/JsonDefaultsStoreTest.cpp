#include "platform/files/JsonDefaultsStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Files.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class JsonDefaultsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = freshTempPath("kestro-defaults-");
        dir_ = root_ / "config" / "kestro";
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::unique_ptr<JsonDefaultsStore> open(fs::path dir = {}) {
        return std::make_unique<JsonDefaultsStore>(
            dir.empty() ? dir_ : dir, [this](const std::string& line) { log_.push_back(line); });
    }
    fs::path file() const { return dir_ / "defaults.json"; }
    nlohmann::json fileJson() const { return nlohmann::json::parse(readFile(file())); }

    fs::path root_;
    fs::path dir_;
    Strings log_;
};

TEST_F(JsonDefaultsStoreTest, EveryTypeRoundTripsThroughTheFileWithItsJsonType) {
    const std::vector<std::pair<std::string, DefaultsValue>> cases = {
        {"flag", true},
        {"off", false},
        {"count", int64_t{-7}},
        {"big", int64_t{9007199254740993}},  // not exactly representable as a double
        {"ratio", 2.5},
        {"whole", 3.0},  // a float that happens to be whole stays a float
        {"name", std::string("zh-Hans")},
        {"empty", std::string()},
        {"ids", Strings{"org.example.A", "ünïcode \"quoted\""}},
        {"none", Strings{}},
    };
    {
        auto store = open();
        for (const auto& [key, value] : cases) store->set(key, value);
    }
    auto store = open();
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store->object(key), value);
    }
    EXPECT_EQ(store->object("absent"), std::nullopt);

    auto json = fileJson();
    EXPECT_TRUE(json["flag"].is_boolean());
    EXPECT_TRUE(json["count"].is_number_integer());
    EXPECT_TRUE(json["whole"].is_number_float());
    EXPECT_TRUE(json["ids"].is_array());
    EXPECT_TRUE(log_.empty());
}

TEST_F(JsonDefaultsStoreTest, ValuesTheAppDoesNotModelReadAsMonostateAndSurviveWrites) {
    writeFile(file(), R"({"future": {"nested": [1, {"x": null}]}, "mixed": [1, "a"],
                         "nothing": null, "hotKeysEnabled": "yes", "huge": 18446744073709551615})");
    auto store = open();
    for (const char* key : {"future", "mixed", "nothing", "huge"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(store->object(key), DefaultsValue(std::monostate{}));
    }
    EXPECT_EQ(store->boolean("hotKeysEnabled"), std::nullopt);
    EXPECT_EQ(store->string("hotKeysEnabled"), "yes");

    store->set("hotKeysEnabled", false);
    store->remove("nothing");

    auto json = fileJson();
    EXPECT_EQ(json["future"], nlohmann::json::parse(R"({"nested": [1, {"x": null}]})"));
    EXPECT_EQ(json["mixed"], nlohmann::json::parse(R"([1, "a"])"));
    EXPECT_EQ(json["huge"], nlohmann::json(18446744073709551615ull));
    EXPECT_EQ(json["hotKeysEnabled"], false);
    EXPECT_FALSE(json.contains("nothing"));
    EXPECT_TRUE(log_.empty());
}

// Bytes that are not UTF-8 (a window's class in Latin-1, say) neither throw nor cost any stored
// setting: each stray byte is kept as the Latin-1 character it would be.
TEST_F(JsonDefaultsStoreTest, StringsThatAreNotUtf8AreKeptAndNothingIsLost) {
    {
        auto store = open();
        store->set("hotKeysEnabled", true);
        EXPECT_NO_THROW(store->set("ignoredBundleIDs", Strings{"Caf\xe9", "ok", "\xff\xfe"}));
        // Valid, a stray byte, and a sequence cut off at the end.
        EXPECT_NO_THROW(store->set("name", std::string("caf\xc3\xa9 \xe9t\xc3")));
        EXPECT_NO_THROW(store->set("key\xe9", true));
        EXPECT_EQ(store->object("key\xe9"), DefaultsValue(true));
    }
    auto store = open();
    EXPECT_EQ(store->object("hotKeysEnabled"), DefaultsValue(true));
    EXPECT_EQ(store->object("ignoredBundleIDs"),
              DefaultsValue(Strings{"Caf\xc3\xa9", "ok", "\xc3\xbf\xc3\xbe"}));
    EXPECT_EQ(store->string("name"), "caf\xc3\xa9 \xc3\xa9t\xc3\x83");
    EXPECT_EQ(store->object("key\xc3\xa9"), DefaultsValue(true));
    EXPECT_TRUE(log_.empty());
}

TEST_F(JsonDefaultsStoreTest, RemoveDropsOnlyThatKeyAndPersists) {
    {
        auto store = open();
        store->set("a", true);
        store->set("b", int64_t{1});
        store->remove("a");
        store->remove("never-there");
    }
    auto store = open();
    EXPECT_EQ(store->object("a"), std::nullopt);
    EXPECT_EQ(store->object("b"), DefaultsValue(int64_t{1}));
}

TEST_F(JsonDefaultsStoreTest, MissingDirectoryIsCreatedAndNoTemporaryFileIsLeftBehind) {
    fs::path nested = root_ / "fresh" / "deeper" / "kestro";
    auto store = open(nested);
    EXPECT_FALSE(fs::exists(nested));  // reading alone creates nothing
    for (int i = 0; i < 20; ++i) store->set("n", int64_t{i});
    EXPECT_EQ(entries(nested), Strings{"defaults.json"});
    EXPECT_EQ(nlohmann::json::parse(readFile(nested / "defaults.json"))["n"], 19);
}

// Contents that cannot be used as the defaults object. Each is moved aside with one log line
// and the store starts empty.
class UnusableFileTest : public JsonDefaultsStoreTest,
                         public ::testing::WithParamInterface<std::string> {};

TEST_P(UnusableFileTest, IsSetAsideUnderAFreshNameEachTimeAndDefaultsApply) {
    const std::string bad = GetParam();
    Strings asideNames;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        writeFile(file(), bad);
        log_.clear();
        auto store = open();
        EXPECT_EQ(store->object("hotKeysEnabled"), std::nullopt);

        ASSERT_EQ(log_.size(), 1u);
        EXPECT_EQ(log_[0].rfind("Kestro: ", 0), 0u);
        EXPECT_FALSE(fs::exists(file()));

        Strings now = entries(dir_);
        ASSERT_EQ(now.size(), asideNames.size() + 1);
        for (const auto& name : now) {
            if (std::find(asideNames.begin(), asideNames.end(), name) != asideNames.end()) continue;
            EXPECT_EQ(name.rfind("defaults.json.corrupt-", 0), 0u) << name;
            EXPECT_NE(log_[0].find(name), std::string::npos) << log_[0];
            EXPECT_EQ(readFile(dir_ / name), bad);
            asideNames.push_back(name);
        }

        store->set("hotKeysEnabled", true);  // a fresh file, the set-aside one untouched
        EXPECT_EQ(fileJson(), nlohmann::json::parse(R"({"hotKeysEnabled": true})"));
        fs::remove(file());
    }
    EXPECT_NE(asideNames[0], asideNames[1]);
}

INSTANTIATE_TEST_SUITE_P(Contents, UnusableFileTest,
                         ::testing::Values("{\"hotKeysEnabled\": tru", "", "\xff\xfe{}",
                                           "[\"hotKeysEnabled\"]", "true", "null", "\"text\"",
                                           "{} {}"));

TEST_F(JsonDefaultsStoreTest, ADirectoryInPlaceOfTheFileIsSetAside) {
    fs::create_directories(file() / "inside");
    auto store = open();
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_FALSE(fs::exists(file()));
    store->set("a", true);
    EXPECT_EQ(fileJson()["a"], true);
}

// A write that fails says so, and the key reads as the file still has it: what the app shows
// can go back to what is really kept.
TEST_F(JsonDefaultsStoreTest, WriteIntoAPathBlockedByARegularFileLogsEachFailureAndKeepsNothing) {
    fs::path blocker = root_ / "blocker";
    writeFile(blocker, "I am a file");
    auto store = open(blocker / "kestro");
    EXPECT_FALSE(store->set("a", true));
    EXPECT_FALSE(store->set("b", std::string("x")));
    EXPECT_FALSE(store->remove("b"));
    EXPECT_EQ(log_.size(), 3u);
    for (const auto& line : log_) EXPECT_EQ(line.rfind("Kestro: ", 0), 0u) << line;
    EXPECT_EQ(store->object("a"), std::nullopt);
    EXPECT_EQ(store->object("b"), std::nullopt);
    EXPECT_EQ(readFile(blocker), "I am a file");
}

TEST_F(JsonDefaultsStoreTest, DirectoryReplacedByAFileAfterLoadingFailsWithoutCrashing) {
    auto store = open();
    EXPECT_TRUE(store->set("a", true));
    EXPECT_TRUE(store->set("b", true));
    fs::remove_all(dir_);
    writeFile(dir_, "not a directory");
    EXPECT_FALSE(store->set("a", false));
    EXPECT_FALSE(store->remove("b"));
    EXPECT_EQ(log_.size(), 2u);
    EXPECT_EQ(store->boolean("a"), true);
    EXPECT_EQ(store->boolean("b"), true);
    EXPECT_EQ(readFile(dir_), "not a directory");
}

// A full disk, simulated with a file size limit: the old file must stay whole and nothing
// half-written may remain.
TEST_F(JsonDefaultsStoreTest, FailedWriteLeavesThePreviousFileIntact) {
    auto store = open();
    store->set("keep", std::string("old"));
    const std::string before = readFile(file());

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    tight.rlim_cur = before.size() + 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const bool stored = store->set("keep", std::string(4096, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(stored);
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(entries(dir_), Strings{"defaults.json"});
    EXPECT_EQ(store->string("keep"), "old");  // the value that is really kept

    EXPECT_TRUE(store->set("keep", std::string("later")));  // and the next write works again
    EXPECT_EQ(fileJson()["keep"], "later");
}

// Nesting the app never writes. A parser that recursed, or a writer that indented, would crash
// or fill the disk on these; they are refused while being read and kept aside for the user.
std::string nested(int depth, const std::string& open, const std::string& close,
                   const std::string& inner = "1") {
    std::string text;
    text.reserve(depth * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    TooDeepOrTooLarge, UnusableFileTest,
    ::testing::Values(nested(JsonDefaultsStore::kMaxDepth + 1, "[", "]"),
                      nested(JsonDefaultsStore::kMaxDepth + 1, "{\"a\":", "}"),
                      "{\"hotKeysEnabled\": false, \"future\": " + nested(100000, "[", "]") + "}",
                      nested(100000, "{\"a\":[", "]}"),
                      nested(100000, "[", ""),  // and never closed
                      "{\"pad\": \"" + std::string(JsonDefaultsStore::kMaxFileBytes, 'x') + "\"}"));

// As deep as is allowed: kept, and written back as it was, one key to a line.
TEST_F(JsonDefaultsStoreTest, NestingUpToTheLimitIsKeptAndWrittenCompactly) {
    // The object around it is the first level.
    const std::string deep = nested(JsonDefaultsStore::kMaxDepth - 1, "[", "]");
    std::string wide = "[{\"k\": [1, 2]}";
    for (int i = 0; i < 1000; ++i) wide += ", {\"k\": [1, 2]}";
    wide += "]";
    writeFile(file(), "{\"deep\": " + deep + ", \"wide\": " + wide + "}");
    auto store = open();
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(store->object("deep"), DefaultsValue(std::monostate{}));

    EXPECT_TRUE(store->set("hotKeysEnabled", false));
    const std::string text = readFile(file());
    EXPECT_EQ(fileJson()["deep"], nlohmann::json::parse(deep));
    EXPECT_EQ(fileJson()["wide"], nlohmann::json::parse(wide));
    // Each value on one line, however deep: nothing grows with the nesting.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_LT(text.size(), deep.size() + wide.size() + 60);
    EXPECT_NE(text.find("\n  \"hotKeysEnabled\": false\n"), std::string::npos) << text;
}

// Values the app does not know that would come out past the size limit (short numbers written
// long) give way to the app's own; the app's own values are never written past it.
TEST_F(JsonDefaultsStoreTest, ASaveNeverWritesMoreThanTheLimit) {
    std::string numbers = "[1e15";
    while (numbers.size() < JsonDefaultsStore::kMaxFileBytes - 100) numbers += ",1e15";
    writeFile(file(), "{\"appLanguage\": \"de\", \"numbers\": " + numbers + "]}");
    auto store = open();
    ASSERT_TRUE(log_.empty());
    EXPECT_EQ(store->string("appLanguage"), "de");

    EXPECT_TRUE(store->set("hotKeysEnabled", false));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("left out 1 other"), std::string::npos) << log_[0];
    EXPECT_EQ(fileJson(),
              nlohmann::json::parse(R"({"appLanguage": "de", "hotKeysEnabled": false})"));
    EXPECT_EQ(store->object("numbers"), std::nullopt);

    log_.clear();
    const std::string before = readFile(file());
    EXPECT_FALSE(store->set("name", std::string(JsonDefaultsStore::kMaxFileBytes, 'n')));
    EXPECT_EQ(log_.size(), 1u);
    EXPECT_EQ(store->object("name"), std::nullopt);
    EXPECT_EQ(readFile(file()), before);
}

// The file edited by hand while Kestro runs: the edit stands wherever Kestro did not change the
// key itself, and an edit that left the file unusable is set aside before Kestro writes.
TEST_F(JsonDefaultsStoreTest, AHandEditMadeWhileRunningIsReadAgainBeforeEachWrite) {
    const std::string before = R"({"hotKeysEnabled": true, "dragSnapEnabled": true, "gone": 1})";
    struct Case {
        const char* name;
        std::string edit;                          // the file as the user left it
        std::function<bool(UserDefaults&)> write;  // what Kestro writes next
        std::string after;                         // the file then
    };
    const std::vector<Case> cases = {
        {"a key the user added or removed and one Kestro writes back unchanged",
         R"({"hotKeysEnabled": false, "dragSnapEnabled": true, "userNote": "mine"})",
         [](UserDefaults& d) {
             return d.set("hotKeysEnabled", true) && d.set("dragSnapEnabled", false);
         },
         R"({"hotKeysEnabled": false, "dragSnapEnabled": false, "userNote": "mine"})"},
        {"a key both changed: Kestro's change wins",
         R"({"hotKeysEnabled": true, "dragSnapEnabled": "edited", "gone": 1})",
         [](UserDefaults& d) { return d.set("dragSnapEnabled", false); },
         R"({"hotKeysEnabled": true, "dragSnapEnabled": false, "gone": 1})"},
        {"a removal by Kestro", R"({"hotKeysEnabled": true, "gone": 2})",
         [](UserDefaults& d) { return d.remove("gone"); }, R"({"hotKeysEnabled": true})"},
        {"the file deleted", "", [](UserDefaults& d) { return d.set("showPreview", false); },
         R"({"showPreview": false})"},
        {"the file broken", R"({"hotKeysEnabled": fal)",
         [](UserDefaults& d) { return d.set("showPreview", false); },
         R"({"hotKeysEnabled": true, "dragSnapEnabled": true, "gone": 1, "showPreview": false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& name : entries(dir_)) fs::remove(dir_ / name);
        writeFile(file(), before);
        log_.clear();
        auto store = open();
        if (c.edit.empty())
            fs::remove(file());
        else
            writeFile(file(), c.edit);
        EXPECT_TRUE(c.write(*store));
        EXPECT_EQ(fileJson(), nlohmann::json::parse(c.after));
        // What Kestro reads from now on is what the file holds.
        EXPECT_EQ(open()->object("hotKeysEnabled"), store->object("hotKeysEnabled"));
        const bool broken = std::string(c.name) == "the file broken";
        EXPECT_EQ(log_.size(), broken ? 1u : 0u);
        EXPECT_EQ(entries(dir_).size(), broken ? 2u : 1u);
    }
}

// A defaults file kept with the user's other dotfiles and linked into place stays linked, and
// whatever mode the user gave the file stays; a new file is the user's alone.
TEST_F(JsonDefaultsStoreTest, ALinkedFileStaysALinkAndEveryFileKeepsItsMode) {
    const fs::path dotfiles = root_ / "dotfiles";
    fs::create_directories(dotfiles);
    struct Case {
        const char* name;
        fs::path link;  // what defaults.json points to; empty: a plain file
        fs::path target;
        std::optional<fs::perms> before;  // none: no file yet
        fs::perms after;
    };
    const std::vector<Case> cases = {
        {"relative link", "../../dotfiles/kestro.json", dotfiles / "kestro.json", fs::perms(0600),
         fs::perms(0600)},
        {"absolute link", dotfiles / "abs.json", dotfiles / "abs.json", fs::perms(0640),
         fs::perms(0640)},
        {"dangling link", dotfiles / "new.json", dotfiles / "new.json", std::nullopt,
         fs::perms(0600)},
        {"plain file", {}, file(), fs::perms(0604), fs::perms(0604)},
        {"no file", {}, file(), std::nullopt, fs::perms(0600)},
    };
    const mode_t oldMask = ::umask(0);  // the mode must not depend on it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file());
        if (c.before) writeFile(c.target, R"({"other": 1})", *c.before);
        if (!c.link.empty()) fs::create_symlink(c.link, file());

        EXPECT_TRUE(open()->set("hotKeysEnabled", false));
        EXPECT_EQ(fs::is_symlink(file()), !c.link.empty());
        if (!c.link.empty()) {
            EXPECT_EQ(fs::read_symlink(file()), c.link);
        }
        auto json = nlohmann::json::parse(readFile(c.target));
        EXPECT_EQ(json["hotKeysEnabled"], false);
        EXPECT_EQ(json.contains("other"), c.before.has_value());
        EXPECT_EQ(fs::status(c.target).permissions() & fs::perms::all, c.after);
        EXPECT_EQ(entries(dir_), Strings{"defaults.json"});  // no temporary file left anywhere
    }
    ::umask(oldMask);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
}  // namespace kestro
