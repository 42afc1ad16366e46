/*
 * Checks the pure decisions behind the GNOME extension: which form a Shell version needs, which
 * versions the metadata names, how gsettings string lists are read and written, and what obstacle
 * a set of facts amounts to. Nothing here talks to a Shell or runs gsettings. Inputs are literal
 * strings or a Facts value, and the tables pair each with its expected result, so a new rule
 * usually means a new row.
 */
#include "platform/gnome/GnomeExtensionState.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

using namespace GnomeExtensionState;

TEST(GnomeExtensionStateTest, TheShellsVersionPicksTheForm) {
    // The form changes at major version 45, and a suffix does not matter: 44.0 still gives imports
    // while 45.beta already gives modules. A number alone is not enough, since 2.0 has no form,
    // just like empty or unreadable text.
    const struct {
        const char* version;
        std::optional<Form> form;
    } cases[] = {
        {"43.9", Form::imports},   {"44.0", Form::imports},  {"45.beta", Form::modules},
        {"45", Form::modules},     {"46.rc", Form::modules}, {"49.1", Form::modules},
        {"3.38.4", Form::imports}, {"", std::nullopt},       {"unknown", std::nullopt},
        {"2.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(formFor(c.version), c.form) << c.version;
}

TEST(GnomeExtensionStateTest, MetadataNamesTheMajorVersions) {
    EXPECT_EQ(shellVersions(R"({"uuid": "kestro@kestro.io", "shell-version": ["43", "44.2"]})"),
              (std::vector<int>{43, 44}));
    // Entries that are not strings, or do not start as a number, are skipped without losing the
    // rest: 46 is a bare number here, so 45 alone remains.
    EXPECT_EQ(shellVersions(R"({"shell-version": ["45", 46, "x"]})"), (std::vector<int>{45}));
    EXPECT_TRUE(shellVersions("{not json").empty());
    EXPECT_TRUE(shellVersions(R"({"shell-version": "43"})").empty());
}

TEST(GnomeExtensionStateTest, StringListsAsGsettingsPrintsThem) {
    using List = std::vector<std::string>;
    // An empty list and a failed parse are different answers: "[]" gives a list with no entries,
    // while a missing bracket, a missing comma or trailing text gives nullopt.
    const struct {
        const char* text;
        std::optional<List> list;
    } cases[] = {
        {"@as []", List{}},
        {"[]", List{}},
        {"['a@b.org']", List{"a@b.org"}},
        {"['a@b.org', 'kestro@kestro.io']", List{"a@b.org", "kestro@kestro.io"}},
        {"[\"it's@x\", 'b\\\\c']", List{"it's@x", "b\\c"}},
        {"['a'", std::nullopt},
        {"['a' 'b']", std::nullopt},
        {"['a'] x", std::nullopt},
        {"No such schema", std::nullopt},
        // Escapes as GLib prints them (gsettings get): each stands for its character.
        {R"(['line\nbreak@x', 'tab\there', 'ctl\u0001x', 'e\u00e9', 'g\U0001f600'])",
         List{"line\nbreak@x", "tab\there", "ctl\x01x", "e\xc3\xa9", "g\xf0\x9f\x98\x80"}},
        {R"(['bad\u12'])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseStringList(c.text), c.list) << c.text;
    // What is written reads back the same, quotes, backslashes and control characters included,
    // and is what GLib itself writes for them.
    const List odd = {"plain@x", "it's@x", "back\\slash", "line\nbreak@x", "ctl\x01x", "é@x"};
    EXPECT_EQ(parseStringList(formatStringList(odd)), odd);
    EXPECT_EQ(formatStringList({"line\nbreak@x", "ctl\x01x"}),
              R"(['line\nbreak@x', 'ctl\u0001x'])");
    EXPECT_EQ(formatStringList({}), "[]");
}

TEST(GnomeExtensionStateTest, WhatKeepsWindowControlAway) {
    using O = WindowControlObstacle;
    Facts fresh;  // just installed and listed; the Shell started before
    fresh.installed = true;
    fresh.listedEnabled = true;
    // Works on a copy of the baseline, so a row differs from it by exactly one fact and the rows
    // cannot affect one another.
    const auto with = [&](auto change) {
        Facts f = fresh;
        change(f);
        return f;
    };
    // Answering outranks the rest of the baseline. Being listed as disabled wins over being listed
    // as enabled, which the baseline still sets. A Shell that reports the extension as uninstalled
    // gives the same result as the untouched baseline: a login is needed.
    const struct {
        const char* what;
        Facts facts;
        O obstacle;
    } cases[] = {
        {"installed since login", fresh, O::extensionNeedsLogin},
        {"answering", with([](Facts& f) { f.answering = true; }), O::none},
        {"not installed", with([](Facts& f) { f.installed = false; }), O::extensionMissing},
        {"not listed", with([](Facts& f) { f.listedEnabled = false; }), O::extensionOff},
        {"listed as disabled", with([](Facts& f) { f.listedDisabled = true; }), O::extensionOff},
        {"all user extensions off", with([](Facts& f) { f.userExtensionsOff = true; }),
         O::extensionOff},
        {"shell: disabled", with([](Facts& f) { f.shellState = kStateDisabled; }), O::extensionOff},
        {"shell: initialized", with([](Facts& f) { f.shellState = kStateInitialized; }),
         O::extensionOff},
        {"shell: error", with([](Facts& f) { f.shellState = kStateError; }), O::extensionMissing},
        {"shell: out of date", with([](Facts& f) { f.shellState = kStateOutOfDate; }),
         O::extensionMissing},
        {"shell: enabled but silent", with([](Facts& f) { f.shellState = kStateEnabled; }),
         O::extensionMissing},
        {"shell: uninstalled", with([](Facts& f) { f.shellState = kStateUninstalled; }),
         O::extensionNeedsLogin},
    };
    for (const auto& c : cases) EXPECT_EQ(obstacle(c.facts), c.obstacle) << c.what;
}

}  // namespace
}  // namespace kestro
