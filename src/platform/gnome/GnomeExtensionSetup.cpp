/*
 * Installs the extension form that suits the running Shell, puts it in the list of enabled
 * extensions, and works out what keeps window control away. start runs install once and logs
 * advice; obstacle answers later questions from a cached lookUp. Both install and lookUp take the
 * Shell's version over D-Bus, look at the copies on disk, and read the settings by running the
 * gsettings program. installFailed_ ties them together: after a failed copy, lookUp counts nothing
 * as installed, even if an older copy is still on disk.
 */
#include "platform/gnome/GnomeExtensionSetup.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QVariantMap>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gnome/GnomeExtensionFiles.h"

namespace kestro {

namespace {

namespace fs = std::filesystem;
using GnomeExtensionState::Form;

constexpr const char* kSchema = "org.gnome.shell";
constexpr const char* kEnabledKey = "enabled-extensions";
constexpr const char* kDisabledKey = "disabled-extensions";
constexpr const char* kUserExtensionsOffKey = "disable-user-extensions";
// Limit for one wait. gsettings() can wait twice, once for the answer and once more after killing
// the process, and it blocks the caller meanwhile.
constexpr int kGsettingsWaitMs = 5000;
// One look-up costs two D-Bus questions and three gsettings processes, so its result is kept this
// long.
constexpr auto kLookUpInterval = std::chrono::seconds(3);

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Whether the programs a copy's list names include `executable`.
bool serves(const fs::path& copy, const std::string& executable) {
    // A missing list reads as empty text and so names no program. A line has to equal the whole
    // path; an empty `executable` matches nothing, not even a blank line.
    std::istringstream lines(readFile(copy / GnomeExtensionFiles::kExecutableFile));
    for (std::string line; std::getline(lines, line);)
        if (!executable.empty() && line == executable) return true;
    return false;
}

// Runs gsettings and gives its trimmed output, or none when it cannot start, takes too long,
// crashes or exits with an error. A `set` that works prints nothing and gives an empty string, so
// callers must test for a value, not for text.
std::optional<std::string> gsettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(kGsettingsWaitMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // This matters after a timeout, when the process still runs: it is ended and waited for
        // before QProcess is destroyed. After an ordinary failed exit there is nothing left to
        // kill.
        process.kill();
        process.waitForFinished(kGsettingsWaitMs);
        return std::nullopt;
    }
    return process.readAllStandardOutput().trimmed().toStdString();
}

const char* formName(Form form) {
    return form == Form::modules ? "the module form, for GNOME 45 and later"
                                 : "the form for GNOME 43 and 44";
}

}  // namespace

GnomeExtensionSetup::Places GnomeExtensionSetup::Places::fromEnvironment(
    const fs::path& programDirectory) {
    Places places;
    places.programDirectory = programDirectory;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable set to an empty string counts as unset, here and for XDG_DATA_DIRS below.
    if (dataHome && *dataHome)
        places.userData = dataHome;
    else if (home && *home)
        places.userData = fs::path(home) / ".local/share";
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    std::stringstream stream(dirs);
    for (std::string dir; std::getline(stream, dir, ':');)
        if (!dir.empty()) places.systemData.emplace_back(dir);
    std::error_code ec;
    // The link leads to the program file that is running. If it cannot be read the path stays
    // empty, and serves() then finds no copy that serves this program.
    places.executable = fs::read_symlink("/proc/self/exe", ec).string();
    return places;
}

GnomeExtensionSetup::GnomeExtensionSetup(QDBusConnection bus, Places places, Log log)
    : bus_(std::move(bus)), places_(std::move(places)), log_(std::move(log)) {}

std::string GnomeExtensionSetup::shellVersion() {
    QDBusInterface shell(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                         QStringLiteral("org.gnome.Shell"), bus_);
    const QVariant version = shell.property("ShellVersion");
    return version.isValid() ? version.toString().toStdString() : std::string();
}

std::optional<fs::path> GnomeExtensionSetup::ownCopy(Form form) const {
    const fs::path tail =
        fs::path(GnomeExtensionState::folderOf(form)) / GnomeExtensionState::kUuid;
    // The build tree's place is tried before the installed one, so a program run from its build
    // tree uses the files built with it. For the module form the first candidate is
    // gnome-shell/extensions-esm/ plus the UUID, beside the program.
    for (const auto& base : {places_.programDirectory / "gnome-shell",
                             places_.programDirectory / "../share/kestro/gnome-shell"}) {
        std::error_code ec;
        if (fs::is_regular_file(base / tail / "metadata.json", ec))
            return fs::weakly_canonical(base / tail, ec);
    }
    return std::nullopt;
}

fs::path GnomeExtensionSetup::userCopy() const {
    return places_.userData / "gnome-shell/extensions" / GnomeExtensionState::kUuid;
}

// Goes through the system folders in their order and passes over a copy whose metadata does not
// name `shellMajor`. The first one that names it settles the answer, also when it serves another
// program; later folders are not tried. For Shell 46, a copy for 43 and 44 is skipped and the next
// one, for 45 and 46, decides.
bool GnomeExtensionSetup::systemCopyLoads(int shellMajor, bool servingThisProgram) const {
    for (const auto& dir : places_.systemData) {
        const fs::path copy = dir / "gnome-shell/extensions" / GnomeExtensionState::kUuid;
        std::error_code ec;
        if (!fs::is_regular_file(copy / "metadata.json", ec)) continue;
        const auto versions = GnomeExtensionState::shellVersions(readFile(copy / "metadata.json"));
        // The first copy found is the one the Shell loads.
        if (std::find(versions.begin(), versions.end(), shellMajor) == versions.end()) continue;
        return !servingThisProgram || serves(copy, places_.executable);
    }
    return false;
}

// None means that gsettings failed or printed something that is not a list. An empty list is a
// proper answer, and install treats the two differently.
std::optional<std::vector<std::string>> GnomeExtensionSetup::readList(const char* key) {
    const auto text =
        gsettings({QStringLiteral("get"), QString::fromLatin1(kSchema), QString::fromLatin1(key)});
    if (!text) return std::nullopt;
    return GnomeExtensionState::parseStringList(*text);
}

bool GnomeExtensionSetup::writeList(const char* key, const std::vector<std::string>& list) {
    return gsettings({QStringLiteral("set"), QString::fromLatin1(kSchema), QString::fromLatin1(key),
                      QString::fromStdString(GnomeExtensionState::formatStringList(list))})
        .has_value();
}

std::optional<bool> GnomeExtensionSetup::readBoolean(const char* key) {
    const auto text =
        gsettings({QStringLiteral("get"), QString::fromLatin1(kSchema), QString::fromLatin1(key)});
    if (!text) return std::nullopt;
    // Output other than "true" reads as false; none is kept for a gsettings run that failed.
    return *text == "true";
}

std::optional<int> GnomeExtensionSetup::shellState() {
    QDBusInterface extensions(QStringLiteral("org.gnome.Shell"), QStringLiteral("/org/gnome/Shell"),
                              QStringLiteral("org.gnome.Shell.Extensions"), bus_);
    const QDBusReply<QVariantMap> info = extensions.call(
        QStringLiteral("GetExtensionInfo"), QString::fromLatin1(GnomeExtensionState::kUuid));
    if (!info.isValid() || !info.value().contains(QStringLiteral("state"))) return std::nullopt;
    // The state is read as a double and cut to an int, so 2.0 becomes 2, to compare with
    // ShellState.
    return static_cast<int>(info.value().value(QStringLiteral("state")).toDouble());
}

// Works in two steps, the files first and then the list of enabled extensions. An unreadable Shell
// version or a failed copy ends it before the settings are touched, so the UUID is not added for a
// copy that could not be written.
bool GnomeExtensionSetup::install() {
    const std::string version = shellVersion();
    const auto form = GnomeExtensionState::formFor(version);
    const auto major = GnomeExtensionState::majorVersion(version);
    if (!form || !major) {
        log_("Kestro: GNOME Shell did not tell its version; its extension is left as it is");
        return false;
    }
    bool changed = false;
    // Cleared on each attempt that gets this far, so that a later success ends the effect of an
    // earlier failure on lookUp.
    installFailed_ = false;
    const fs::path user = userCopy();
    std::error_code ec;
    // symlink_status does not follow links, so a link in this place counts as a copy even when its
    // target is gone.
    const bool userCopyThere = fs::symlink_status(user, ec).type() != fs::file_type::not_found;
    // A copy in the user's folder shadows the system's: kept up to date once there. The system's
    // copy serves the program its package installed; another Kestro gets a copy of its own.
    if (userCopyThere || !systemCopyLoads(*major, true)) {
        const auto own = ownCopy(*form);
        // Having no copy to install is logged but does not end the method: the list of enabled
        // extensions is still seen to below, and installFailed_ stays false.
        if (!own) {
            log_(std::string("Kestro: its GNOME Shell extension (") + formName(*form) +
                 ") is missing beside the program and under share/kestro");
        } else {
            switch (GnomeExtensionFiles::install(*own, user, places_.executable, log_)) {
                case GnomeExtensionFiles::Result::failed:
                    installFailed_ = true;
                    return false;
                case GnomeExtensionFiles::Result::installed:
                    log_("Kestro: installed its GNOME Shell extension for this user in " +
                         user.string() + " (" + formName(*form) + ", GNOME Shell " + version +
                         "); GNOME Shell loads it at the next login");
                    changed = true;
                    break;
                case GnomeExtensionFiles::Result::unchanged:
                    break;
            }
        }
    }

    const auto enabled = readList(kEnabledKey);
    const auto disabled = readList(kDisabledKey);
    const std::string uuid = GnomeExtensionState::kUuid;
    // A list that could not be read counts as not holding the UUID. That is why `enabled` is
    // tested on its own before anything is written.
    const auto has = [&uuid](const std::optional<std::vector<std::string>>& list) {
        return list && std::find(list->begin(), list->end(), uuid) != list->end();
    };
    if (!enabled) {
        log_("Kestro: could not read org.gnome.shell enabled-extensions with gsettings");
    } else if (has(disabled)) {
        // The user switched it off: that stays their choice.
        log_(
            "Kestro: its GNOME Shell extension is in org.gnome.shell disabled-extensions; left "
            "switched off");
    } else if (!has(enabled)) {
        // `gsettings set` replaces the whole value, so the list just read is written back with the
        // UUID at its end: ['a', 'b'] becomes those two and the UUID. Writing without having read
        // it would drop the user's other extensions.
        auto list = *enabled;
        list.push_back(uuid);
        if (writeList(kEnabledKey, list)) {
            log_("Kestro: added " + uuid +
                 " to org.gnome.shell enabled-extensions (nothing else there changed)");
            changed = true;
        } else {
            log_("Kestro: could not add " + uuid + " to org.gnome.shell enabled-extensions");
        }
    }
    if (changed)
        log_(
            "Kestro: GNOME Shell loads an extension installed while it runs only at the next "
            "login; log out and back in once, and Kestro works fully");
    return changed;
}

void GnomeExtensionSetup::start(bool answering) {
    // Runs before the advice, so that a fresh look-up sees the files and settings as install left
    // them.
    install();
    // A failed install said what failed; advice on top would claim what is not so.
    if (!answering && !installFailed_) log_(advice(obstacle(false)));
}

WindowControlObstacle GnomeExtensionSetup::obstacle(bool answering) {
    if (answering) {
        // Forgetting the time makes the first question after the extension falls silent look again
        // at once, instead of repeating a result from before it answered.
        lookedUp_.reset();
        return WindowControlObstacle::none;
    }
    const auto now = std::chrono::steady_clock::now();
    // Asked at 0, 1, 2 and 3 seconds, this looks at 0 and at 3 and repeats the kept result
    // between. `now` is taken before the look-up, so the time that takes counts towards the
    // interval.
    if (!lookedUp_ || now - *lookedUp_ >= kLookUpInterval) {
        lastObstacle_ = lookUp();
        lookedUp_ = now;
    }
    return lastObstacle_;
}

// Gathers the facts and leaves the decision to GnomeExtensionState::obstacle. `answering` keeps
// its default of false, as this runs only while the extension is silent.
WindowControlObstacle GnomeExtensionSetup::lookUp() {
    GnomeExtensionState::Facts facts;
    const std::string version = shellVersion();
    const auto major = GnomeExtensionState::majorVersion(version);
    std::error_code ec;
    const fs::path user = userCopy();
    if (installFailed_) {
        facts.installed = false;
    } else if (fs::is_regular_file(user / "metadata.json", ec) && major) {
        // A user copy settles the matter alone, since it shadows the system's. If it names 43 and
        // 44 while Shell 46 runs, the extension counts as not installed, even with a system copy
        // for 46.
        const auto versions = GnomeExtensionState::shellVersions(readFile(user / "metadata.json"));
        facts.installed = std::find(versions.begin(), versions.end(), *major) != versions.end();
    } else if (major) {
        // Unlike install, this accepts a system copy that serves another program: the question
        // here is only whether the Shell can load one.
        facts.installed = systemCopyLoads(*major);
    }
    const std::string uuid = GnomeExtensionState::kUuid;
    const auto has = [&uuid](const std::optional<std::vector<std::string>>& list) {
        return list && std::find(list->begin(), list->end(), uuid) != list->end();
    };
    facts.listedEnabled = has(readList(kEnabledKey));
    facts.listedDisabled = has(readList(kDisabledKey));
    facts.userExtensionsOff = readBoolean(kUserExtensionsOffKey).value_or(false);
    facts.shellState = shellState();
    return GnomeExtensionState::obstacle(facts);
}

std::string GnomeExtensionSetup::advice(WindowControlObstacle obstacle) {
    switch (obstacle) {
        case WindowControlObstacle::extensionNeedsLogin:
            return "Kestro: its GNOME Shell extension is installed and switched on, and loads at "
                   "the next login: log out and back in once";
        case WindowControlObstacle::extensionOff:
            return std::string(
                       "Kestro: its GNOME Shell extension is switched off: switch "
                       "\"Kestro\" on in the Extensions app, or run `gnome-extensions "
                       "enable ") +
                   GnomeExtensionState::kUuid + "`";
        case WindowControlObstacle::extensionMissing:
            return "Kestro: its GNOME Shell extension is missing or failed to load: install "
                   "Kestro again, then log out and back in; GNOME Shell's log (journalctl "
                   "--user) says why it failed";
        // `none` ends here. start does not reach it, because a look-up made while the extension is
        // silent gives one of the three cases above.
        default:
            return "Kestro: its GNOME Shell extension answers";
    }
}

}  // namespace kestro
