/*
 * Turns the argument list into one mode with its operands, and derives the names and help text
 * that go with it. Parsing only classifies: it performs nothing, and every refusal comes back as
 * usageError with a message. Command names are passed in by the caller, so parse and usage agree
 * only when both get the same list. commandName makes such a name from an action identifier.
 */
#include "platform/instance/CommandLine.h"

#include <algorithm>

namespace kestro {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& commandNames) {
    CommandLine result;
    if (arguments.empty()) return result;
    // Handled before the count check below, as this is the one form that takes operands. The keys
    // are passed on unchecked: "--bind", a known command and "nonsense" still gives bind.
    if (arguments.front() == "--bind") {
        if (arguments.size() == 2 && arguments[1] == "--reset") {
            result.mode = Mode::bindReset;
        } else if (arguments.size() == 3 && std::find(commandNames.begin(), commandNames.end(),
                                                      arguments[1]) != commandNames.end()) {
            result.mode = Mode::bind;
            result.command = arguments[1];
            result.keys = arguments[2];
        } else {
            result.mode = Mode::usageError;
            // Three arguments can only fail on the command name, so that is what the message
            // names. Any other count, such as "--bind" alone, gets the general text.
            result.error = arguments.size() == 3
                               ? "unknown command '" + arguments[1] + "'"
                               : "--bind takes a command and its keys, or --reset";
        }
        return result;
    }
    if (arguments.size() > 1) {
        result.mode = Mode::usageError;
        result.error = "too many arguments";
        return result;
    }
    const std::string& argument = arguments.front();
    // Options are compared before command names, so a command spelled like an option could not be
    // reached.
    if (argument == "--help" || argument == "-h") {
        result.mode = Mode::help;
    } else if (argument == "--version") {
        result.mode = Mode::version;
    } else if (argument == "--settings") {
        result.mode = Mode::settings;
    } else if (argument == "--shortcuts") {
        result.mode = Mode::shortcuts;
    } else if (std::find(commandNames.begin(), commandNames.end(), argument) !=
               commandNames.end()) {
        result.mode = Mode::command;
        result.command = argument;
    } else {
        result.mode = Mode::usageError;
        // Searching backwards from position 0 tests the prefix alone: "--foo" is an unknown
        // option, "foo-bar" an unknown command, and so is an empty argument.
        result.error = (argument.rfind('-', 0) == 0 ? "unknown option '" : "unknown command '") +
                       argument + "'";
    }
    return result;
}

std::string CommandLine::commandName(const std::string& actionId) {
    const auto dot = actionId.rfind('.');
    // Without a dot the whole identifier is used; one that ends in a dot gives an empty name.
    const std::string last = dot == std::string::npos ? actionId : actionId.substr(dot + 1);
    std::string name;
    for (char c : last) {
        if (c >= 'A' && c <= 'Z') {
            // No dash goes before the first letter, so "Left" gives "left". Each later capital
            // starts a new part: "openURL" would become "open-u-r-l". Digits and other characters
            // pass unchanged.
            if (!name.empty()) name.push_back('-');
            name.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            name.push_back(c);
        }
    }
    return name;
}

// The option list is fixed text, so a change to the options in parse has to be repeated here.
std::string CommandLine::usage(const std::vector<std::string>& commandNames) {
    std::string text =
        "Usage: kestro [--help | --version | --settings | --shortcuts | COMMAND]\n"
        "       kestro --bind COMMAND KEYS | --bind --reset\n"
        "\n"
        "Without arguments, starts Kestro; when it already runs, opens its settings window.\n"
        "\n"
        "  --help                show this text\n"
        "  --version             show the version\n"
        "  --settings            open the settings window of the running Kestro\n"
        "  --shortcuts           list each command's keys and their state: active, taken\n"
        "                        (the desktop or another program holds them) or none\n"
        "  --bind COMMAND KEYS   give a command other keys, such as Super+Alt+Left,\n"
        "                        Ctrl+Alt+Shift+U, or none; kept across restarts. Exits 0\n"
        "                        when they work, 1 when another program holds them (they\n"
        "                        stay chosen and listed as taken) or when the choice could\n"
        "                        not be saved (nothing changed; the reason follows), 2 for\n"
        "                        an unknown command or key\n"
        "  --bind --reset        give every command its default keys\n"
        "  COMMAND               have the running Kestro lay out the active window\n"
        "\n"
        "Every form that asks the running Kestro exits with 3 when it stayed too busy with\n"
        "other requests to take this one: nothing was done, and it may simply be given again.\n"
        "\n"
        "Keys are written as modifiers (Ctrl, Alt, Shift, Super) and a key (a letter, a digit,\n"
        "F1 to F24, Left, Right, Up, Down, Return, BackSpace, Delete, Tab, Space, Home, End,\n"
        "Page_Up, Page_Down, Insert, Print or a punctuation key), joined by '+'.\n"
        "\n"
        "Commands:\n";
    // Names keep the caller's order, one to a line; with an empty list the text ends at the
    // heading.
    for (const auto& name : commandNames) text += "  " + name + "\n";
    return text;
}

}  // namespace kestro
