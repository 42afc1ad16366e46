#include "platform/instance/CommandLine.h"

#include <algorithm>

namespace kestro {

CommandLine CommandLine::parse(const std::vector<std::string>& arguments,
                               const std::vector<std::string>& commandNames) {
    CommandLine result;
    if (arguments.empty()) return result;
    if (arguments.size() > 1) {
        result.mode = Mode::usageError;
        result.error = "too many arguments";
        return result;
    }
    const std::string& argument = arguments.front();
    if (argument == "--help" || argument == "-h") {
        result.mode = Mode::help;
    } else if (argument == "--version") {
        result.mode = Mode::version;
    } else if (argument == "--settings") {
        result.mode = Mode::settings;
    } else if (std::find(commandNames.begin(), commandNames.end(), argument) !=
               commandNames.end()) {
        result.mode = Mode::command;
        result.command = argument;
    } else {
        result.mode = Mode::usageError;
        result.error = (argument.rfind('-', 0) == 0 ? "unknown option '" : "unknown command '") +
                       argument + "'";
    }
    return result;
}

std::string CommandLine::commandName(const std::string& actionId) {
    const auto dot = actionId.rfind('.');
    const std::string last = dot == std::string::npos ? actionId : actionId.substr(dot + 1);
    std::string name;
    for (char c : last) {
        if (c >= 'A' && c <= 'Z') {
            if (!name.empty()) name.push_back('-');
            name.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            name.push_back(c);
        }
    }
    return name;
}

std::string CommandLine::usage(const std::vector<std::string>& commandNames) {
    std::string text =
        "Usage: kestro [--help | --version | --settings | COMMAND]\n"
        "\n"
        "Without arguments, starts Kestro; when it already runs, opens its settings window.\n"
        "\n"
        "  --help       show this text\n"
        "  --version    show the version\n"
        "  --settings   open the settings window of the running Kestro\n"
        "  COMMAND      have the running Kestro lay out the active window\n"
        "\n"
        "Commands:\n";
    for (const auto& name : commandNames) text += "  " + name + "\n";
    return text;
}

}  // namespace kestro
