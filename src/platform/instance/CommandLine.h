#pragma once

#include <string>
#include <vector>

namespace kestro {

// What the user asked for on the command line. Parsing needs no display, so that --help,
// --version and the commands work from any terminal.
struct CommandLine {
    enum class Mode {
        run,         // no arguments: start, or ask the running instance to reopen
        help,        // --help, -h
        version,     // --version
        settings,    // --settings: the running instance opens its settings window
        command,     // a command name: the running instance performs it on the active window
        shortcuts,   // --shortcuts: the running instance lists every command's keys and state
        bind,        // --bind COMMAND KEYS: the running instance gives the command these keys
        bindReset,   // --bind --reset: the running instance gives every command its default keys
        usageError,  // anything else; `error` says what was wrong
    };

    Mode mode = Mode::run;
    std::string command;  // the command name given, for `command` and `bind`
    std::string keys;     // the keys given, for `bind`, as typed ("Super+Alt+Left", "none")
    std::string error;

    // `arguments` without the program name; `commandNames` the names a user may give.
    static CommandLine parse(const std::vector<std::string>& arguments,
                             const std::vector<std::string>& commandNames);
    // The command name of an action identifier: its last dotted part in kebab case
    // ("layout.leftTwoThirds" is "left-two-thirds", "nextDisplay" is "next-display").
    static std::string commandName(const std::string& actionId);
    static std::string usage(const std::vector<std::string>& commandNames);
};

}  // namespace kestro
