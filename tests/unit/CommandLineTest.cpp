/*
 * Checks the words Kestro accepts on its command line against the catalogue of window actions. The
 * names are derived from the action ids through CommandLine::commandName, handed to
 * CommandLine::parse as the list of known commands, and handed to CommandLine::usage for the help
 * text. A table then covers the options, the forms of --bind and the arguments that must be
 * refused.
 */
#include "platform/instance/CommandLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "layout/WindowAction.h"

namespace kestro {
namespace {

// Keeps the order of WindowAction::all(), so index i here and index i there mean the same action.
// The lookup test below depends on that.
std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const auto& action : WindowAction::all())
        names.push_back(CommandLine::commandName(action.id()));
    return names;
}

// The names users type, written out by hand: a renamed action id must show up here.
TEST(CommandLineTest, CommandNamesAreTheActionIdsInKebabCaseAndLeadBackToTheirAction) {
    const std::set<std::string> expected = {
        "left-half",    "right-half",       "top-half",     "bottom-half", "top-left",
        "top-right",    "bottom-left",      "bottom-right", "left-third",  "left-two-thirds",
        "center-third", "right-two-thirds", "right-third",  "maximize",    "center",
        "next-display", "previous-display", "restore"};
    const auto names = catalogueNames();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    // The set comparison above cannot see a repeated name: 19 names with one duplicate would still
    // give the same set of 18. Comparing the list's length catches it.
    ASSERT_EQ(names.size(), expected.size()) << "two actions share a name";

    // Parsing each name and looking it up again finds the action it came from.
    const auto actions = WindowAction::all();
    for (size_t i = 0; i < actions.size(); ++i) {
        auto parsed = CommandLine::parse({names[i]}, names);
        ASSERT_EQ(parsed.mode, CommandLine::Mode::command) << names[i];
        // The distance from the start is an index into names, and as both lists share their order
        // it also picks the action.
        auto found = std::find(names.begin(), names.end(), parsed.command) - names.begin();
        EXPECT_EQ(actions[static_cast<size_t>(found)], actions[i]) << names[i];
    }
}

TEST(CommandLineTest, ParsesEachFormAndRejectsAnythingElse) {
    using Mode = CommandLine::Mode;
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        // Text that the error has to contain. An empty one is found in any string, so those rows
        // test the mode and the arguments instead.
        std::string errorPart;
    };
    // The number of arguments matters as well as the words: "--bind --reset" is a form of its own,
    // but with a third argument "--reset" is read as the command to bind and refused as unknown.
    const std::vector<Case> cases = {
        {{}, Mode::run, ""},
        {{"--help"}, Mode::help, ""},
        {{"-h"}, Mode::help, ""},
        {{"--version"}, Mode::version, ""},
        {{"--settings"}, Mode::settings, ""},
        {{"left-two-thirds"}, Mode::command, ""},
        {{"leftTwoThirds"}, Mode::usageError, "unknown command 'leftTwoThirds'"},
        {{"Left-Half"}, Mode::usageError, "unknown command"},
        {{"layout.leftHalf"}, Mode::usageError, "unknown command"},
        {{""}, Mode::usageError, "unknown command"},
        {{"--bogus"}, Mode::usageError, "unknown option '--bogus'"},
        {{"left-half", "right-half"}, Mode::usageError, "too many arguments"},
        {{"--help", "--version"}, Mode::usageError, "too many arguments"},
        {{"--shortcuts"}, Mode::shortcuts, ""},
        {{"--shortcuts", "left-half"}, Mode::usageError, "too many arguments"},
        {{"--bind", "left-half", "Super+Alt+Left"}, Mode::bind, ""},
        {{"--bind", "restore", "none"}, Mode::bind, ""},
        {{"--bind", "--reset"}, Mode::bindReset, ""},
        {{"--bind", "leftHalf", "Super+Alt+Left"}, Mode::usageError, "unknown command 'leftHalf'"},
        {{"--bind", "left-half"}, Mode::usageError, "--bind takes"},
        {{"--bind"}, Mode::usageError, "--bind takes"},
        {{"--bind", "--reset", "now"}, Mode::usageError, "unknown command '--reset'"},
        {{"--bind", "left-half", "Ctrl+Alt+U", "x"}, Mode::usageError, "--bind takes"},
    };
    const auto names = catalogueNames();
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        auto parsed = CommandLine::parse(c.arguments, names);
        EXPECT_EQ(parsed.mode, c.mode);
        if (c.mode == Mode::command) {
            EXPECT_EQ(parsed.command, c.arguments[0]);
        }
        if (c.mode == Mode::bind) {
            // The arguments of this form are --bind, the command, the keys. The keys come through
            // as typed, so "none" stays the text "none".
            EXPECT_EQ(parsed.command, c.arguments[1]);
            EXPECT_EQ(parsed.keys, c.arguments[2]);  // read by the running instance's rules
        }
        EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
    }
}

TEST(CommandLineTest, UsageListsEveryCommand) {
    const auto names = catalogueNames();
    const auto usage = CommandLine::usage(names);
    // The two spaces and the line end belong to the search: without the line end, "center" would
    // be satisfied by the line for "center-third".
    for (const auto& name : names) EXPECT_NE(usage.find("  " + name + "\n"), std::string::npos);
}

}  // namespace
}  // namespace kestro
