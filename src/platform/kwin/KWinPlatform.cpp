#include "platform/kwin/KWinPlatform.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QGuiApplication>

#include <QtGlobal>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/files/JsonDefaultsStore.h"
#include "platform/files/LinuxResources.h"
#include "platform/files/XdgAutostartEntry.h"
#include "platform/kwin/KWinSession.h"
#include "platform/mirror/MirrorAccessibility.h"
#include "platform/mirror/MirrorMoveMonitors.h"
#include "platform/mirror/MirrorOutline.h"
#include "platform/mirror/MirrorScreens.h"
#include "platform/mirror/MirrorWorkspace.h"
#include "platform/process/LinuxProcessService.h"
#include "platform/process/LinuxSystemLog.h"
#include "platform/qt/BusReceiveLimit.h"
#include "platform/qt/QtMainQueue.h"
#include "platform/qt/QtStatusBar.h"
#include "platform/qt/QtUserInterface.h"

extern char** environ;

namespace kestro {

namespace {

using namespace std::chrono_literals;

// How long the start waits for the script's first snapshot; KWin answered in a few
// milliseconds where it was measured.
constexpr auto kScriptWait = 5s;
// The app's switch for drag-to-snap: while it is on, Kestro's drags are Kestro's alone.
constexpr const char* kDragSnapKey = "dragSnapEnabled";
constexpr const char* kScriptFile = "kwin/kestro.js";

void diagnostic(const std::string& line) {
    LinuxSystemLog::diagnostic(line);
}

// Set for a Kestro started when KWin went away: the id of the one that ended.
constexpr const char* kAfterKWinVariable = "KESTRO_AFTER_KWIN";
// How long such a Kestro waits for KWin to be back before it gives up.
constexpr auto kKWinReturnWait = 60s;

QtMessageHandler qtDefaultHandler = nullptr;

// Qt ends the program right after saying that its display connection broke: on Wayland the
// display is KWin, which restarts after a crash (or when the user restarts it), and every
// Wayland client goes with it. Before that, a new Kestro is started that waits for KWin.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("The Wayland connection broke")) ||
        message.startsWith(QLatin1String("The X11 connection broke"))) {
        // Two of Qt's threads can notice at once, and the first to finish ends the program:
        // the other waits here until the new Kestro has been started.
        static std::mutex starting;
        static bool started = false;
        std::lock_guard<std::mutex> lock(starting);
        if (!started) {
            started = true;
            diagnostic("Kestro: KWin went away with the display; a new Kestro waits for it");
            char executable[PATH_MAX];
            const ssize_t n = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
            if (n > 0) {
                executable[n] = '\0';
                ::setenv(kAfterKWinVariable, std::to_string(::getpid()).c_str(), 1);
                char* argv[] = {executable, nullptr};
                pid_t child = 0;
                ::posix_spawn(&child, executable, nullptr, nullptr, argv, environ);
            }
        }
    }
    if (qtDefaultHandler) {
        qtDefaultHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool processGone(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    // Ended but not yet collected by its parent: gone for our purpose (its lock is free).
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    for (int i = 0; i < 3 && stat >> field; ++i) {
    }
    return field == "Z";
}

// The defaults file, saying when a value changes: a setting (the ignore list, say) can change
// what a key does, and the frames prepared for the keys are worked out again.
class ObservedDefaults : public JsonDefaultsStore {
public:
    using JsonDefaultsStore::JsonDefaultsStore;
    std::function<void()> changed;

    bool set(const std::string& key, const DefaultsValue& value) override {
        const bool stored = JsonDefaultsStore::set(key, value);
        if (changed) changed();
        return stored;
    }
    bool remove(const std::string& key) override {
        const bool stored = JsonDefaultsStore::remove(key);
        if (changed) changed();
        return stored;
    }
};

}  // namespace

bool KWinPlatform::kwinOnSessionBus() {
    auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("kestro-backend-probe"));
    bool running = bus.isConnected() && bus.interface() &&
                   bus.interface()->isServiceRegistered(QStringLiteral("org.kde.KWin")).value();
    QDBusConnection::disconnectFromBus(QStringLiteral("kestro-backend-probe"));
    return running;
}

void KWinPlatform::awaitKWinAfterRestart() {
    const char* previous = std::getenv(kAfterKWinVariable);
    if (!previous) return;
    const pid_t pid = static_cast<pid_t>(std::atoi(previous));
    ::unsetenv(kAfterKWinVariable);
    using Clock = std::chrono::steady_clock;
    // The Kestro that started this one lets go of the instance lock as it ends.
    const auto lockDeadline = Clock::now() + 5s;
    while (pid > 0 && !processGone(pid) && Clock::now() < lockDeadline)
        std::this_thread::sleep_for(20ms);
    const auto deadline = Clock::now() + kKWinReturnWait;
    while (!kwinOnSessionBus() && Clock::now() < deadline) {
        // The session itself ended (the bus went with it): nothing to come back to.
        auto probe = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                   QStringLiteral("kestro-session-probe"));
        const bool sessionAlive = probe.isConnected();
        QDBusConnection::disconnectFromBus(QStringLiteral("kestro-session-probe"));
        if (!sessionAlive) return;
        std::this_thread::sleep_for(100ms);
    }
}

bool KWinPlatform::prepareApplication() {
    // Without Qt's Wayland plugin the interface still works through Xwayland: the tray item
    // goes over D-Bus either way, and KWin's script does the rest.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    qtDefaultHandler = qInstallMessageHandler(messageHandler);
    return true;
}

std::string KWinPlatform::scriptPath(const std::string& executableDirectory) {
    const std::filesystem::path dir(executableDirectory);
    for (const auto& candidate : {dir / kScriptFile, dir / "../share/kestro" / kScriptFile}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return std::filesystem::weakly_canonical(candidate, ec).string();
    }
    return {};
}

std::unique_ptr<KWinPlatform> KWinPlatform::create(KWinHotKeys::Labeller labeller) {
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        LinuxSystemLog::fatal("Kestro: no session bus to reach KWin on; exiting");
        return nullptr;
    }
    liftBusReceiveLimit(bus);
    // Without its script Kestro cannot work here: that is known before anything is built (or
    // the defaults file read).
    const std::string script = scriptPath(
        std::filesystem::path(LinuxProcessService::readExecutablePath()).parent_path().string());
    if (script.empty()) {
        LinuxSystemLog::fatal("Kestro: its KWin script (" + std::string(kScriptFile) +
                              ") is missing beside the program and under share/kestro; exiting");
        return nullptr;
    }
    ObservedDefaults* observedDefaults = nullptr;
    std::unique_ptr<KWinPlatform> p(new KWinPlatform(SharedServices::build(
        [&observedDefaults](std::filesystem::path directory, SharedServices::LogLine log) {
            auto defaults =
                std::make_unique<ObservedDefaults>(std::move(directory), std::move(log));
            observedDefaults = defaults.get();
            return defaults;
        })));
    const auto logLine = p->services_.logLine();
    p->session_ = std::make_unique<KWinSession>(bus, script, logLine);
    p->screens_ = std::make_unique<MirrorScreens>(*p->session_);
    p->accessibility_ = std::make_unique<MirrorAccessibility>(*p->session_);
    p->accessibility_->setObstacle(
        [raw = p.get()] {
            return raw->session_->nameHolder() ? WindowControlObstacle::busNameTaken
                                               : WindowControlObstacle::scriptNotLoaded;
        },
        [raw = p.get()]() -> std::optional<ObstacleHolder> {
            const auto& holder = raw->session_->nameHolder();
            if (!holder) return std::nullopt;
            return ObstacleHolder{holder->pid, holder->executable};
        });
    p->workspace_ = std::make_unique<MirrorWorkspace>(*p->session_);
    p->eventMonitors_ = std::make_unique<MirrorMoveMonitors>();
    p->hotKeys_ = std::make_unique<KWinHotKeys>(bus, *p->session_, std::move(labeller), logLine);

    auto* raw = p.get();
    p->session_->setBeforeSend([raw] {
        raw->accessibility_->flushWrites();
        raw->hotKeys_->flush();
    });
    p->session_->setStateObserver([raw] {
        raw->workspace_->stateChanged();
        if (!raw->moving_) raw->hotKeys_->prepare();
    });
    p->session_->setPressObserver([raw](const std::string& name) { raw->hotKeys_->pressed(name); });
    p->session_->setScriptObserver([raw] { raw->hotKeys_->scriptStarted(); });
    // A change of settings (the ignore list, say) can change what a key does.
    observedDefaults->changed = [raw] { raw->hotKeys_->prepare(); };
    // Keys' frames are not worked out again at every step of a drag, which changes the frame
    // each time; once the drag is over they are.
    p->session_->setMoveObserver([raw](MovePhase phase, double, double) {
        raw->moving_ = phase != MovePhase::finished;
        raw->eventMonitors_->deliver(phase);
        if (!raw->moving_) raw->hotKeys_->prepare();
    });
    p->session_->setRestartObserver([raw] {
        if (int refused = raw->hotKeys_->reclaimAll())
            raw->services_.log->log("Kestro: " + std::to_string(refused) +
                                    " shortcuts could not be registered with KWin again");
    });
    p->session_->setSnapQuery([raw] {
        return raw->eventMonitors_->watching() &&
               raw->services_.defaults->boolean(kDragSnapKey).value_or(true);
    });

    // Hand-overs release in the order they were added and are taken back the other way round:
    // the keys go before the script stops, and the script runs again before the keys come back.
    p->services_.handOverShortcuts(*p->hotKeys_);
    p->services_.process->addHandOver([raw] { raw->session_->stop(); },
                                      [raw] { return raw->session_->start(kScriptWait); });
    p->statusBar_ = std::make_unique<QtStatusBar>(nullptr);
    Platform::install(p.get());
    // Without the script nothing can be moved; the app says so as it does without a window
    // manager, and the script is loaded again when KWin comes back.
    if (!p->session_->start(kScriptWait) && !p->session_->nameHolder())
        diagnostic("Kestro: running without KWin's script");
    return p;
}

KWinPlatform::KWinPlatform(SharedServices services) : services_(std::move(services)) {}

KWinPlatform::~KWinPlatform() {
    destroySharedInstances();
    hotKeys_.reset();
    if (session_) session_->stop();
}

Screens& KWinPlatform::screens() {
    return *screens_;
}
Accessibility& KWinPlatform::accessibility() {
    return *accessibility_;
}
Workspace& KWinPlatform::workspace() {
    return *workspace_;
}
MainQueue& KWinPlatform::mainQueue() {
    return *services_.mainQueue;
}
UserDefaults& KWinPlatform::userDefaults() {
    return *services_.defaults;
}
ProcessService& KWinPlatform::process() {
    return *services_.process;
}
SystemLog& KWinPlatform::systemLog() {
    return *services_.log;
}
Resources& KWinPlatform::resources() {
    return *services_.resources;
}
HotKeyService& KWinPlatform::hotKeys() {
    return *hotKeys_;
}
EventMonitors& KWinPlatform::eventMonitors() {
    return *eventMonitors_;
}
StatusBar& KWinPlatform::statusBar() {
    return *statusBar_;
}
LoginItems& KWinPlatform::loginItems() {
    return *services_.loginItems;
}
UserInterface& KWinPlatform::userInterface() {
    return *services_.userInterface;
}

std::unique_ptr<OverlayPanel> KWinPlatform::createOverlayPanel(OverlayPanel::DrawCallback draw) {
    return std::make_unique<MirrorOutline>(*session_, std::move(draw));
}

}  // namespace kestro
