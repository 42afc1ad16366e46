#include <signal.h>
#include <syslog.h>
#include <unistd.h>
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input/HotKeyManager.h"
#include "input/KeyCombination.h"
#include "layout/AXPermission.h"
#include "layout/WindowAction.h"
#include "layout/WindowManager.h"
#include "platform/BackendChoice.h"
#include "platform/Platform.h"
#include "platform/gnome/GnomePlatform.h"
#include "platform/instance/CommandLine.h"
#include "platform/instance/InstanceClient.h"
#include "platform/instance/InstanceDirectory.h"
#include "platform/instance/InstanceServer.h"
#include "platform/kwin/KWinPlatform.h"
#include "platform/process/LinuxProcessService.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/process/QuitSignals.h"
#include "platform/qt/QtInstanceWatcher.h"
#include "platform/x11/X11Platform.h"
#include "shell/AppDelegate.h"

namespace {

void fatalLine(const std::string& line) {
    kestro::LinuxSystemLog::fatal(line);
}

using namespace std::chrono_literals;

// A command of the running instance can take a moment (a window manager that is slow to move a
// window); a launch that finds the lock taken waits this long for the holder to start listening.
constexpr auto kAnswerTimeout = 10s;
constexpr auto kListenWait = 3s;
// How long a look for the new instance of a restart may hold up this one's main loop.
constexpr auto kProbeTimeout = 250ms;

// Command names and the action identifiers they stand for, built from the catalogue itself.
std::vector<std::pair<std::string, std::string>> commandTable() {
    std::vector<std::pair<std::string, std::string>> table;
    for (const auto& action : kestro::WindowAction::all())
        table.emplace_back(kestro::CommandLine::commandName(action.id()), action.id());
    return table;
}

// How a shortcut is named where the desktop lists them: by its command and title.
std::optional<kestro::KWinHotKeys::Label> shortcutLabel(uint32_t id) {
    const auto actions = kestro::WindowAction::all();
    if (id == 0 || id > actions.size()) return std::nullopt;
    const auto& action = actions[id - 1];
    return kestro::KWinHotKeys::Label{kestro::CommandLine::commandName(action.id()),
                                      action.title()};
}

std::string socketPath(const std::string& directory) {
    return directory + "/" + kestro::InstanceServer::kSocketName;
}

// The exit status of a request the running instance turned away unread, however often asked
// again: nothing was done, and the same request may simply be given again.
constexpr int kBusyStatus = 3;

// Sends one request to the running instance, for the command-line forms. The answer, or the
// exit status when there was none (said on standard error).
struct Answer {
    std::optional<std::string> reply;
    int status = 1;
};
Answer ask(const std::string& request, size_t longest = kestro::InstanceClient::kMaxShown) {
    const auto location = kestro::InstanceDirectory::locate(::getuid());
    if (location.path.empty()) {
        std::fprintf(stderr, "kestro: %s\n", location.error.c_str());
        return {};
    }
    const std::string& directory = location.path;
    // Never talk to a socket in a directory that someone else could have put there.
    if (auto refused = kestro::InstanceDirectory::inspect(directory, ::getuid())) {
        std::fprintf(stderr, "kestro: %s\n", refused->c_str());
        return {};
    }
    auto result =
        kestro::InstanceClient::send(socketPath(directory), request, kAnswerTimeout, longest);
    switch (result.status) {
        case kestro::InstanceClient::Status::noInstance:
            std::fprintf(stderr, "kestro: Kestro is not running; start it with plain 'kestro'\n");
            return {};
        case kestro::InstanceClient::Status::failed:
            std::fprintf(stderr, "kestro: %s\n", result.reply.c_str());
            return {};
        case kestro::InstanceClient::Status::busy:
            std::fprintf(stderr,
                         "kestro: Kestro is busy with other requests; nothing was done, try "
                         "again\n");
            return {std::nullopt, kBusyStatus};
        case kestro::InstanceClient::Status::answered:
            break;
    }
    return {result.reply, 0};
}

// The exit status of a request that is answered "ok" or "error <why>".
int askRunningInstance(const std::string& request) {
    const auto answer = ask(request);
    if (!answer.reply) return answer.status;
    const std::string& reply = *answer.reply;
    if (reply == "ok") return 0;
    if (reply.rfind("error ", 0) == 0) {
        std::fprintf(stderr, "kestro: %s\n", reply.substr(6).c_str());
        return 1;
    }
    std::fprintf(stderr, "kestro: the running Kestro answered: %s\n", reply.c_str());
    return 1;
}

// The answer to "shortcuts": "ok " and one "name keys state" per command, joined by '|' (a
// character no key is written with).
constexpr size_t kLongestListing = 4096;

int listShortcuts() {
    const auto answer = ask("shortcuts", kLongestListing);
    if (!answer.reply) return answer.status;
    const std::string& reply = *answer.reply;
    if (reply.rfind("ok ", 0) != 0) {
        std::fprintf(stderr, "kestro: the running Kestro answered: %s\n", reply.c_str());
        return 1;
    }
    std::string rest = reply.substr(3);
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('|', start);
        if (end == std::string::npos) end = rest.size();
        const std::string entry = rest.substr(start, end - start);
        const auto first = entry.find(' '), last = entry.rfind(' ');
        if (first != std::string::npos && last != first)
            std::printf("%-18s %-26s %s\n", entry.substr(0, first).c_str(),
                        entry.substr(first + 1, last - first - 1).c_str(),
                        entry.substr(last + 1).c_str());
        start = end + 1;
    }
    return 0;
}

// --bind: 0 when the keys work, 1 when another program holds them or the choice could not be
// kept, 2 for unknown keys, 3 when Kestro was too busy to take the request.
int bindShortcut(const std::string& actionId, const std::string& keysText) {
    const auto keys = kestro::KeyCombination::parse(keysText);
    if (!keys) {
        std::fprintf(stderr,
                     "kestro: unknown keys '%s'; write them as modifiers and a key joined by "
                     "'+', such as Super+Alt+Left, or none\n",
                     keysText.c_str());
        return 2;
    }
    const auto answer = ask("bind " + actionId + " " + keys->text());
    if (!answer.reply) return answer.status;
    const std::string& reply = *answer.reply;
    if (reply.rfind("ok", 0) == 0) {
        const auto from = reply.find(" from ");
        if (from != std::string::npos)
            std::fprintf(stderr, "kestro: %s took the keys from %s, which now has none\n",
                         kestro::CommandLine::commandName(actionId).c_str(),
                         reply.substr(from + 6).c_str());
        if (reply.rfind("ok off", 0) == 0)
            std::fprintf(stderr, "kestro: kept; the keyboard shortcuts are switched off\n");
        return 0;
    }
    if (reply.rfind("taken", 0) == 0) {
        const std::string who = reply.size() > 6 ? reply.substr(6) : "another program";
        std::fprintf(stderr, "kestro: %s is taken (%s); kept as the choice, listed as taken\n",
                     keys->text().c_str(), who.c_str());
        return 1;
    }
    if (reply.rfind("error ", 0) == 0) {
        std::fprintf(stderr, "kestro: %s\n", reply.substr(6).c_str());
        return reply.rfind("error unknown", 0) == 0 ? 2 : 1;
    }
    std::fprintf(stderr, "kestro: the running Kestro answered: %s\n", reply.c_str());
    return 1;
}

// What the running instance says of a change of keys that could not be kept.
std::string notKept() {
    const std::string why = kestro::Platform::current().userDefaults().lastFailure();
    return "error the choice could not be kept: " +
           (why.empty() ? std::string("the defaults could not be written") : why);
}

// A plain launch while another instance holds the lock: that one opens its settings instead.
// It may have taken the lock a moment ago and not be listening yet, or be on its way out (it
// could not open the display), so keep asking, and trying the lock, for a little while. True
// when the other instance answered; otherwise `claim` holds what the last attempt found.
bool reopenRunningInstance(const std::string& directory, kestro::InstanceServer::Claim& claim) {
    const auto deadline = std::chrono::steady_clock::now() + kListenWait;
    while (claim.heldElsewhere) {
        auto result = kestro::InstanceClient::send(socketPath(directory), "reopen", kAnswerTimeout);
        if (result.status == kestro::InstanceClient::Status::answered && result.reply == "ok") {
            kestro::LinuxSystemLog::diagnostic(
                "Kestro: already running; asked it to open its settings");
            return true;
        }
        if (result.status != kestro::InstanceClient::Status::noInstance ||
            std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(50ms);
        claim = kestro::InstanceServer::claim(directory);
    }
    return false;
}

// What the running instance does for a request on its socket: "ok" only when it acted.
std::string answer(const std::string& request, kestro::AppDelegate& delegate) {
    if (request == "ping") return "ok";  // a new instance tells the old one it is up
    if (request == "reopen") {
        const kestro::AppWindow* window = delegate.settingsWindow();
        delegate.applicationShouldHandleReopen(window && window->isVisible());
        return "ok";
    }
    if (request.rfind("perform ", 0) == 0) {
        const std::string id = request.substr(8);
        const auto action = kestro::WindowAction::withId(id);
        if (!action) return "error unknown action " + id;
        const auto outcome = kestro::WindowManager::shared().perform(*action, std::nullopt);
        if (outcome == kestro::WindowManager::Outcome::done) return "ok";
        // Without window control, what keeps it away and what to do, as the desktop tells.
        if (outcome == kestro::WindowManager::Outcome::noWindowManager)
            return "error " +
                   kestro::AXPermission::describe(kestro::AXPermission::obstacle(),
                                                  kestro::AXPermission::obstacleHolder());
        return std::string("error ") + kestro::WindowManager::reason(outcome);
    }
    if (request == "shortcuts") {
        const auto& hotKeys = kestro::HotKeyManager::shared();
        std::string listing = "ok ";
        for (const auto& action : kestro::WindowAction::all()) {
            const auto status = hotKeys.status(action);
            const char* state = status.state == kestro::HotKeyManager::State::active  ? "active"
                                : status.state == kestro::HotKeyManager::State::taken ? "taken"
                                                                                      : "none";
            if (listing.size() > 3) listing += "|";
            listing += kestro::CommandLine::commandName(action.id()) + " " + status.keys.text() +
                       " " + state;
        }
        return listing;
    }
    if (request.rfind("bind ", 0) == 0) {
        const std::string rest = request.substr(5);
        const auto space = rest.find(' ');
        const auto action = kestro::WindowAction::withId(rest.substr(0, space));
        if (!action || space == std::string::npos) return "error unknown command";
        const auto keys = kestro::KeyCombination::parse(rest.substr(space + 1));
        if (!keys) return "error unknown keys " + rest.substr(space + 1);
        auto& hotKeys = kestro::HotKeyManager::shared();
        std::string displaced;
        bool kept = true;
        const auto state = hotKeys.bind(*action, *keys, &displaced, &kept);
        if (!kept) return notKept();
        const std::string from =
            displaced.empty() ? "" : " from " + kestro::CommandLine::commandName(displaced);
        if (state == kestro::HotKeyManager::State::taken) {
            const auto held = hotKeys.status(*action).heldBy;
            return "taken " + (held.empty() ? std::string("another program") : held);
        }
        if (!hotKeys.enabled()) return "ok off" + from;
        return (state == kestro::HotKeyManager::State::active ? "ok active" : "ok none") + from;
    }
    if (request == "bind-reset")
        return kestro::HotKeyManager::shared().resetAll() ? "ok" : notKept();
    if (request == "relaunch") {
        // What the restart button does; after the answer, since it closes this socket.
        QTimer::singleShot(0, [] { kestro::AXPermission::relaunchApp(); });
        return "ok";
    }
    return "error unknown request";
}

}  // namespace

int main(int argc, char** argv) {
    openlog("kestro", LOG_PID, LOG_USER);
    // A reader that went away (`kestro 2>&1 | head -1`) must cost a log line, not the instance.
    ::signal(SIGPIPE, SIG_IGN);

    // Everything but a plain launch works without a display and without Qt.
    const auto commands = commandTable();
    std::vector<std::string> names;
    for (const auto& [name, id] : commands) names.push_back(name);
    const auto options = kestro::CommandLine::parse({argv + 1, argv + argc}, names);
    switch (options.mode) {
        case kestro::CommandLine::Mode::help:
            std::fputs(kestro::CommandLine::usage(names).c_str(), stdout);
            return 0;
        case kestro::CommandLine::Mode::version:
            std::printf("kestro %s\n", KESTRO_VERSION);
            return 0;
        case kestro::CommandLine::Mode::usageError:
            std::fprintf(stderr, "kestro: %s\n\n%s", options.error.c_str(),
                         kestro::CommandLine::usage(names).c_str());
            return 2;
        case kestro::CommandLine::Mode::settings:
            return askRunningInstance("reopen");
        case kestro::CommandLine::Mode::command:
            for (const auto& [name, id] : commands)
                if (name == options.command) return askRunningInstance("perform " + id);
            return 2;
        case kestro::CommandLine::Mode::shortcuts:
            return listShortcuts();
        case kestro::CommandLine::Mode::bind:
            for (const auto& [name, id] : commands)
                if (name == options.command) return bindShortcut(id, options.keys);
            return 2;
        case kestro::CommandLine::Mode::bindReset:
            return askRunningInstance("bind-reset");
        case kestro::CommandLine::Mode::run:
            break;
    }

    kestro::KWinPlatform::awaitKWinAfterRestart();
    const auto location = kestro::InstanceDirectory::locate(::getuid());
    if (location.path.empty()) {
        fatalLine("Kestro: no place for the instance lock: " + location.error + "; exiting");
        return 1;
    }
    const std::string directory = location.path;
    if (auto refused = kestro::InstanceDirectory::prepare(directory, ::getuid())) {
        fatalLine("Kestro: will not use the instance directory: " + *refused + "; exiting");
        return 1;
    }
    auto claim = kestro::InstanceServer::claim(directory);
    if (claim.heldElsewhere && reopenRunningInstance(directory, claim)) return 0;
    if (claim.heldElsewhere) {
        fatalLine("Kestro: another instance holds the lock but does not answer; exiting");
        return 1;
    }
    if (!claim.server) {
        fatalLine("Kestro: " + claim.error + "; exiting");
        return 1;
    }
    std::unique_ptr<kestro::InstanceServer> instance = std::move(claim.server);

    // The desktop's backend, chosen from the session; each prepares Qt before it starts.
    const auto choice = kestro::chooseBackend(kestro::SessionEnvironment::fromProcess(),
                                              kestro::KWinPlatform::kwinOnSessionBus,
                                              kestro::GnomePlatform::gnomeShellOnSessionBus);
    switch (choice.backend) {
        case kestro::Backend::unsupported:
            fatalLine(choice.message);
            return 1;
        case kestro::Backend::x11:
            if (!kestro::X11Platform::prepareApplication()) return 1;
            break;
        case kestro::Backend::kwin:
            if (!kestro::KWinPlatform::prepareApplication()) return 1;
            break;
        case kestro::Backend::gnome:
            if (!kestro::GnomePlatform::prepareApplication()) return 1;
            break;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestro"));
    QApplication::setQuitOnLastWindowClosed(false);

    // A signal to end (a plain kill, Ctrl+C, the terminal closing) quits as the menu's Quit does,
    // so that the teardown below gives back what Kestro holds in the desktop. One that comes
    // while the backend starts ends it as soon as the main loop would run.
    bool quitting = false;
    kestro::QuitSignals quitSignals([&quitting](int number) {
        quitting = true;
        const char* name = number == SIGTERM ? "SIGTERM" : number == SIGINT ? "SIGINT" : "SIGHUP";
        const std::string line = "Kestro: " + std::string(name) + " received; quitting";
        if (kestro::Platform::isInstalled()) {
            kestro::Platform::current().systemLog().log(line);
            kestro::Platform::current().process().terminate();
        } else {
            kestro::LinuxSystemLog::diagnostic(line);
        }
    });

    std::unique_ptr<kestro::Platform> platform;
    kestro::LinuxProcessService* linuxProcess = nullptr;
    if (choice.backend == kestro::Backend::kwin) {
        auto kwin = kestro::KWinPlatform::create(shortcutLabel);
        if (kwin) linuxProcess = &kwin->linuxProcess();
        platform = std::move(kwin);
    } else if (choice.backend == kestro::Backend::gnome) {
        auto gnome = kestro::GnomePlatform::create([](uint32_t id) -> std::optional<std::string> {
            if (auto label = shortcutLabel(id)) return label->name;
            return std::nullopt;
        });
        if (gnome) linuxProcess = &gnome->linuxProcess();
        platform = std::move(gnome);
    } else {
        auto x11 = kestro::X11Platform::create();
        if (x11) linuxProcess = &x11->linuxProcess();
        platform = std::move(x11);
    }
    if (!platform) return 1;
    auto delegate = std::make_unique<kestro::AppDelegate>();
    auto& process = *linuxProcess;
    std::unique_ptr<kestro::QtInstanceWatcher> watcher;
    bool serving = false;
    const auto serve = [&] {
        watcher = std::make_unique<kestro::QtInstanceWatcher>(
            *instance, [&](const std::string& request) { return answer(request, *delegate); },
            [&](const std::string& text) { platform->systemLog().log(text); });
    };
    process.addHandOver(
        [&] {
            watcher.reset();
            instance->release();
        },
        [&] {
            if (instance->descriptor() >= 0) return true;
            auto again = kestro::InstanceServer::claim(directory);
            if (again.heldElsewhere) return false;
            if (!again.server) {
                // Better a Kestro without its socket than none at all.
                platform->systemLog().log("Kestro: " + again.error);
                return true;
            }
            instance = std::move(again.server);
            if (serving) serve();
            return true;
        });
    process.setSuccessorProbe([&] {
        // Only a new instance that has finished starting answers.
        auto reply = kestro::InstanceClient::send(socketPath(directory), "ping", kProbeTimeout);
        return reply.status == kestro::InstanceClient::Status::answered && reply.reply == "ok";
    });
    QTimer::singleShot(0, &app, [&] {
        delegate->applicationDidFinishLaunching();
        // Requests are served once the delegate is ready for them (unless already handed over).
        serving = true;
        if (instance->descriptor() >= 0) serve();
        // Everything is in place (the key grabs are confirmed): scripts may start pressing.
        kestro::LinuxSystemLog::diagnostic("Kestro: ready");
    });
    if (!quitting) QApplication::exec();
    watcher.reset();
    delegate.reset();
    platform.reset();
    return 0;
}
