/*
 * Writes, removes and reads back the desktop entry that starts the program at login. Registering
 * builds the text with contents, whose Exec line comes from execValue, and replaces the file.
 * isEnabled keeps no state of its own: it parses the file afresh on each call, so changes made by
 * the desktop's settings or by hand count. It uses programOf, the reverse of execValue, to find
 * the program and then checks that it can be run. The two conversions must stay in step, or an
 * entry written here would be read back wrongly.
 */
#include "platform/files/XdgAutostartEntry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/files/DurableFile.h"
#include "platform/files/XdgConfigHome.h"

namespace kestro {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryName = "kestro.desktop";
constexpr const char* kGroup = "[Desktop Entry]";

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The characters that make the Desktop Entry rules quote an argument of Exec.
bool isReserved(char c) {
    return std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

// stat follows links, so a link to a program counts. The regular-file test is needed because
// directories can pass the X_OK check too.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// X-<desktop>-Autostart-enabled, the key a desktop's session settings turn an entry off with.
bool isSwitchKey(const std::string& key) {
    constexpr std::string_view suffix = "-Autostart-enabled";
    // Requires at least one character for the desktop's name. "X-Autostart-enabled" passes both
    // the prefix and the suffix test by sharing a hyphen, and only the length rules it out.
    return key.size() > 2 + suffix.size() && key.rfind("X-", 0) == 0 &&
           key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The desktop starts a bare program name through PATH.
bool programExists(const std::string& program) {
    if (program.find('/') != std::string::npos) return isExecutableFile(program);
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    // Empty PATH elements are skipped, so the current directory is not searched on their account.
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && isExecutableFile((fs::path(dir) / program).string())) return true;
    return false;
}

}  // namespace

XdgAutostartEntry::XdgAutostartEntry(fs::path autostartDirectory, std::string executable)
    : directory_(std::move(autostartDirectory)),
      entry_(directory_ / kEntryName),
      executable_(std::move(executable)) {}

// With "/" as the last resort the result stays an absolute path even when no home folder is found.
fs::path XdgAutostartEntry::defaultDirectory() {
    return xdgConfigHome("/") / "autostart";
}

// Works in layers that must be applied in this order: percent signs doubled, then quoting, then
// the file's string escapes. For the path /opt/My $App the quoting gives "/opt/My \$App", and the
// string escapes then double the backslash, so the file holds "/opt/My \\$App".
std::string XdgAutostartEntry::execValue(const std::string& executable) {
    std::string argument;
    bool quote = false;
    for (char c : executable) {
        if (c == '%') argument += '%';  // a literal percent sign, not a field code
        argument += c;
        quote = quote || isReserved(c);
    }
    if (quote) {
        std::string quoted = "\"";
        for (char c : argument) {
            // Inside double quotes only these four characters need a backslash; the other reserved
            // ones are covered by the quotes.
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        argument = quoted + "\"";
    }
    // Then the escapes of every string value in the file.
    std::string value;
    for (char c : argument) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            default:
                value += c;
        }
    }
    return value;
}

// Undoes execValue's layers in reverse: string escapes, then quoting, then doubled percent signs.
// Only the first argument is taken, so "/usr/bin/kestro --flag" gives "/usr/bin/kestro".
std::optional<std::string> XdgAutostartEntry::programOf(const std::string& execValue) {
    std::string value;
    for (size_t i = 0; i < execValue.size(); ++i) {
        char c = execValue[i];
        if (c == '\\' && i + 1 < execValue.size()) {
            switch (execValue[i + 1]) {
                case 's':
                    c = ' ';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case '\\':
                    c = '\\';
                    break;
                default:
                    // Zero marks an unknown escape. The backslash is then kept and the next
                    // character is read on its own, so a hand-written \$ reaches the quoting step
                    // below intact.
                    c = 0;
            }
            if (c) {
                value += c;
                ++i;
                continue;
            }
            c = '\\';
        }
        value += c;
    }

    size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    std::string program;
    if (value[i] == '"') {
        bool closed = false;
        for (++i; i < value.size(); ++i) {
            char c = value[i];
            if (c == '"') {
                closed = true;
                break;
            }
            if (c == '\\' && i + 1 < value.size() &&
                std::string_view("\"`$\\").find(value[i + 1]) != std::string_view::npos)
                c = value[++i];
            program += c;
        }
        if (!closed) return std::nullopt;
    } else {
        // Without a blank after the program, find_first_of returns npos; the count is then still
        // larger than the string and substr stops at its end.
        program = value.substr(i, value.find_first_of(" \t\n", i) - i);
    }

    std::string unescaped;
    for (size_t k = 0; k < program.size(); ++k) {
        unescaped += program[k];
        // Skips the second sign of a pair, so "100%%" becomes "100%". A single percent sign is
        // left as it is.
        if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
    }
    if (unescaped.empty()) return std::nullopt;
    return unescaped;
}

std::string XdgAutostartEntry::contents(const std::string& executable) {
    return std::string(kGroup) +
           "\n"
           "Type=Application\n"
           "Name=Kestro\n"
           "Comment=Arrange windows with shortcuts, a tray menu and drag-to-snap\n"
           "Icon=kestro\n"
           "Exec=" +
           execValue(executable) +
           "\n"
           "Terminal=false\n";
}

std::optional<LoginItemError> XdgAutostartEntry::registerApp() {
    using Kind = LoginItemError::Kind;
    // A relative path would depend on the directory the session starts programs from, so it is
    // refused before anything is created.
    if (executable_.empty() || executable_[0] != '/')
        return LoginItemError(Kind::programUnknown, executable_, {});
    std::error_code ec;
    fs::create_directories(directory_, ec);
    if (ec) return LoginItemError(Kind::folderNotCreated, directory_.string(), ec.message());

    // A new entry is readable by all, whatever the umask: the desktop's session reads it. One
    // that is there keeps its mode, and one linked from elsewhere stays a link.
    if (auto error = DurableFile::replace(entry_, contents(executable_), 0644))
        return LoginItemError(Kind::entryNotWritten, entry_.string(), *error);
    return std::nullopt;
}

std::optional<LoginItemError> XdgAutostartEntry::unregisterApp() {
    // unlink removes the entry itself; if that is a link, the file it leads to stays.
    if (::unlink(entry_.c_str()) != 0) {
        // No entry, or no folder to hold one: nothing starts Kestro at login.
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return LoginItemError(LoginItemError::Kind::entryNotRemoved, entry_.string(),
                              DurableFile::errnoText(errno));
    }
    DurableFile::syncDirectory(directory_);
    return std::nullopt;
}

// Any doubt counts as not enabled: a file that is missing or cannot be opened, no Exec line, a
// value programOf cannot read, or a program that is not there. When a key is repeated, the last
// line decides.
bool XdgAutostartEntry::isEnabled() const {
    std::error_code ec;
    if (!fs::is_regular_file(entry_, ec)) return false;
    std::ifstream in(entry_, std::ios::binary);
    if (!in) return false;

    std::optional<std::string> exec;
    bool hidden = false;
    bool switchedOff = false;
    bool inGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        // trim strips only spaces and tabs, so with CRLF line ends "Hidden=true" would otherwise
        // keep its carriage return and not equal "true".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed[0] == '#') continue;
        if (trimmed[0] == '[') {
            // Other groups, such as those for desktop actions, may hold an Exec of their own that
            // must not replace this one.
            inGroup = trimmed == kGroup;
            continue;
        }
        const auto eq = trimmed.find('=');
        if (!inGroup || eq == std::string::npos) continue;
        const std::string key = trim(trimmed.substr(0, eq));
        const std::string value = trim(trimmed.substr(eq + 1));
        if (key == "Exec") exec = value;
        // The desktops' own autostart settings switch an entry off without removing it:
        // Hidden=true (XFCE, LXQt), X-GNOME-Autostart-enabled=false (GNOME, Cinnamon), and
        // MATE's own X-MATE-Autostart-enabled.
        if (key == "Hidden") hidden = value == "true";
        if (isSwitchKey(key)) switchedOff = value == "false";
    }
    if (hidden || switchedOff || !exec) return false;
    auto program = programOf(*exec);
    return program && programExists(*program);
}

}  // namespace kestro
