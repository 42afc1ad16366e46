// Kestro's first minute on any machine, with or without a display of its own: builds a throwaway
// desktop on a private virtual X display (Xvfb, openbox, a tint2 tray panel, two sample
// windows), starts kestro there and drives it with real input through XTest: three shortcuts, a
// drag with its preview, the tray menu, and the settings window in English and in German. Each
// step prints one line and saves a picture of the screen; everything it started is stopped at the
// end. Never touches the user's own display.
//
//   kestro_demo [--out DIR]      (pictures go to DIR, default ./kestro-demo)

#include <X11/keysym.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QImage>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FaultRig.h"
#include "KestroWindows.h"
#include "Shortcuts.h"
#include "TrayPanel.h"
#include "X11Rig.h"

namespace fs = std::filesystem;
using namespace kestro::x11test;
using Clock = std::chrono::steady_clock;

namespace {

// The desktop: a small laptop screen with the tray panel along its bottom.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kPanelHeight = 30;
constexpr const char* kBackground = "#3b4252";

struct SampleWindow {
    const char* title;
    const char* colour;
    const char* geometry;  // columns x rows + x + y
    const char* text;
};

constexpr SampleWindow kNotes{"Notes", "#1f6fb2", "62x16+60+50",
                              "\\n  A sample window.\\n\\n  Ctrl+Alt+Left sends it to the left "
                              "half\\n  of the screen."};
constexpr SampleWindow kTerminal{"Terminal", "#c0622b", "58x14+560+330",
                                 "\\n  Another sample window.\\n\\n  Ctrl+Alt+I: top-right "
                                 "quarter\\n  Ctrl+Alt+BackSpace: back again\\n  or drag its "
                                 "title bar to an edge."};

// The children of this process still running (zombies are done), read from /proc.
std::vector<pid_t> liveChildren() {
    std::vector<pid_t> children;
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (!proc) return children;
    while (dirent* entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid ...: the name may hold spaces, so count from the ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == self && state != 'Z')
            children.push_back(pid);
    }
    closedir(proc);
    return children;
}

// Ctrl+C, Ctrl+\, a hang-up, a reader that went away or a kill must not leave the virtual
// desktop running: the programs the tour starts sit in process groups of their own, out of reach
// of the terminal's signal. A thread waits for the signal, ends each child's group and then the
// tour.
void endChildrenOnSignal(fs::path rigDirectory) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set, rigDirectory] {
        int received = 0;
        if (sigwait(&set, &received) != 0) return;
        // The tour goes on meanwhile and may start one more program after a look: look again
        // until none is left. One that ignores the polite request is killed after a while.
        const auto started = Clock::now();
        for (auto children = liveChildren(); !children.empty(); children = liveChildren()) {
            const bool late = Clock::now() - started > std::chrono::seconds(3);
            if (Clock::now() - started > std::chrono::seconds(6)) break;
            for (pid_t pid : children) {
                // The child itself too: one just started may not lead its group yet.
                kill(-pid, late ? SIGKILL : SIGTERM);
                kill(pid, late ? SIGKILL : SIGTERM);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::error_code ec;
        if (!rigDirectory.empty()) fs::remove_all(rigDirectory, ec);
        std::fprintf(stderr, "\nKestro demo: stopped; the virtual desktop is gone.\n");
        _exit(128 + received);
    }).detach();
}

class Tour {
public:
    explicit Tour(fs::path out) : out_(std::move(out)), rig_(X11Rig::Options{kWidth, kHeight}) {}

    int run() {
        const auto started = Clock::now();
        endChildrenOnSignal(rig_.directory());
        std::error_code ec;
        fs::create_directories(out_, ec);
        if (ec) return fail("cannot create " + out_.string() + ": " + ec.message());
        out_ = fs::absolute(out_).lexically_normal();
        std::printf(
            "Kestro demo: a throwaway desktop on a virtual display (Xvfb %dx%d, openbox, "
            "tint2), pictures in %s\n",
            kWidth, kHeight, out_.c_str());
        std::fflush(stdout);

        const std::vector<std::pair<std::string, std::function<bool()>>> steps = {
            {"01-desktop", [&] { return desktop(); }},
            {"02-left-half", [&] { return leftHalf(); }},
            {"03-top-right", [&] { return topRight(); }},
            {"04-restore", [&] { return restore(); }},
            {"05-drag-preview", [&] { return dragPreview(); }},
            {"06-drag-snapped", [&] { return dragRelease(); }},
            {"07-tray-menu", [&] { return trayMenu(); }},
            {"08-settings-english", [&] { return settingsEnglish(); }},
            {"09-settings-german", [&] { return settingsGerman(); }},
        };
        int number = 0;
        for (const auto& [picture, step] : steps) {
            ++number;
            if (!step()) return fail(error_);
            const fs::path file = out_ / (picture + ".png");
            if (!saveScreen(file)) return fail("could not save " + file.string());
            std::printf("[%d/%zu] %-72s %s\n", number, steps.size(), said_.c_str(),
                        file.filename().c_str());
            // Nobody reads any more (the pipe's other end closed): end as that signal would. It
            // went to this thread alone, which holds it back, so send it to the whole process.
            if (std::fflush(stdout) != 0 && errno == EPIPE) kill(getpid(), SIGPIPE);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("Kestro demo: done in %.1f s; the pictures are in %s\n", seconds, out_.c_str());
        return 0;
    }

private:
    bool desktop() {
        if (!rig_.startServer()) return stop("no virtual display: " + rig_.error());
        runTool(rig_, {"xsetroot", "-solid", kBackground});
        if (!rig_.startWindowManager(WindowManagerKind::openbox))
            return stop("no window manager: " + rig_.error());
        panel_ = std::make_unique<TrayPanel>(rig_);
        if (!panel_->start(kPanelHeight)) return stop("no tray panel: " + panel_->error());
        // Traced, kestro says where the settings page puts its controls, so they can be clicked.
        setenv("KESTRO_TRACE", "1", 1);
        const bool kestroStarted = rig_.startKestro();
        unsetenv("KESTRO_TRACE");
        if (!kestroStarted) return stop("kestro did not start: " + rig_.error());
        if (!panel_->waitForIcon()) return stop("kestro's icon never showed in the tray");
        notes_ = startSample(kNotes);
        terminal_ = startSample(kTerminal);
        if (!notes_ || !terminal_) return stop("a sample window did not open: " + rig_.error());
        if (!rig_.activate(notes_)) return stop("could not activate the first window");
        return say("A desktop with two windows and Kestro in the tray");
    }

    bool leftHalf() {
        const Frame area = workArea();
        return shortcut(notes_, "leftHalf", {area.x, area.y, area.width / 2, area.height}) &&
               say("Ctrl+Alt+Left sends \"Notes\" to the left half");
    }

    bool topRight() {
        const Frame area = workArea();
        const int half = area.width / 2;
        return rig_.activate(terminal_) &&
               shortcut(terminal_, "topRight",
                        {area.x + half, area.y, area.width - half, area.height / 2}) &&
               say("Ctrl+Alt+I sends \"Terminal\" to the top-right quarter");
    }

    bool restore() {
        const auto before = rig_.visibleFrame(terminal_);
        const auto& s = kestro::x11test::shortcut("restore");
        rig_.press(s.keysym, s.modifiers);
        if (!waitUntil([&] { return rig_.visibleFrame(terminal_) != before; }, 3s))
            return stop("Ctrl+Alt+BackSpace did not move the window back");
        settle(terminal_);
        return say("Ctrl+Alt+BackSpace puts it back where it was");
    }

    // Presses the middle of the title bar and drags against the right edge, in steps a hand makes.
    bool dragPreview() {
        const auto frame = rig_.visibleFrame(terminal_);
        const auto extents = rig_.cardinals(terminal_, "_NET_FRAME_EXTENTS");
        if (!frame || extents.size() != 4) return stop("the window has no frame");
        if (!moveTo(rig_, frame->x + frame->width / 2, frame->y + int(extents[2]) / 2) ||
            !xdotool(rig_, {"mousedown", "1"}))
            return stop("could not press on the title bar");
        if (!rig_.waitForKestroLog("left button down handled"))
            return stop("kestro did not see the press");
        if (!dragTo(rig_, kWidth - 2, kHeight / 2)) return stop("the drag did not get there");
        const int pid = rig_.kestro().pid();
        if (!waitUntil([&] { return overlaysOf(rig_, pid).size() == 1; }, 3s))
            return stop("no preview while the button is held");
        pause(300ms);
        return say("Dragging its title bar to the right edge previews the right half");
    }

    bool dragRelease() {
        const Frame area = workArea();
        const int half = area.width / 2;
        const Frame want{area.x + half, area.y, area.width - half, area.height};
        if (!xdotool(rig_, {"mouseup", "1"})) return stop("could not release the button");
        if (!waitUntil([&] { return near(rig_.visibleFrame(terminal_), want); }, 3s))
            return stop("the dropped window did not fill the right half");
        settle(terminal_);
        return say("Let go, and it fills the right half");
    }

    bool trayMenu() {
        const auto icon = panel_->waitForIcon();
        if (!icon || !panel_->click(icon->x + icon->width / 2, icon->y + icon->height / 2))
            return stop("could not click kestro's tray icon");
        if (!waitUntil([&] { return panel_->openMenu().has_value(); }, 3s))
            return stop("no menu after a click on the icon");
        pause(300ms);
        return say("A click on the tray icon opens the menu: every command, its shortcut");
    }

    bool settingsEnglish() {
        // Counting up from Quit: About, Help, then Settings.
        for (int i = 0; i < 4; ++i)
            if (!panel_->key("Up")) return stop("could not walk the menu");
        if (!panel_->key("Return")) return stop("could not choose Settings");
        if (!waitUntil(
                [&] { return (settings_ = kestroWindowTitled(rig_, "Kestro Settings")) != 0; },
                10s) ||
            !waitUntil([&] { return tracedControl(rig_, "languagePicker").second.has_value(); }))
            return stop("no settings window");
        pause(500ms);
        return say("\"Settings...\" opens the settings window");
    }

    bool settingsGerman() {
        const int layouts = tracedControl(rig_, "switch.launchAtLogin").first;
        const auto picker = controlMiddle(rig_, settings_, "languagePicker");
        // The list opens on a click; a typed letter finds the entry and Return takes it.
        if (!picker || !panel_->click(picker->first, picker->second) || !panel_->key("d") ||
            !panel_->key("Return"))
            return stop("could not pick a language");
        if (!waitUntil(
                [&] { return kestroWindowTitled(rig_, "Kestro-Einstellungen") == settings_; },
                5s) ||
            !waitUntil([&] { return tracedControl(rig_, "switch.launchAtLogin").first > layouts; }))
            return stop("the window did not turn German");
        pause(500ms);
        return say("German from the language list re-labels it at once");
    }

    xcb_window_t startSample(const SampleWindow& w) {
        const std::string script = std::string("printf '") + w.text + "'; exec sleep 3600";
        return rig_.startClient(
            {"xterm", "-T", w.title, "-bg", w.colour, "-fg", "white", "-fa", "DejaVu Sans Mono",
             "-fs", "11", "-geometry", w.geometry, "-e", "sh", "-c", script},
            "XTerm");
    }

    // Presses the action's combination and waits until the window is where it should be, give
    // or take the character cell a terminal rounds its size to.
    bool shortcut(xcb_window_t window, const std::string& action, const Frame& want) {
        const auto& s = kestro::x11test::shortcut(action);
        rig_.press(s.keysym, s.modifiers);
        if (!waitUntil([&] { return near(rig_.visibleFrame(window), want); }, 3s))
            return stop("the " + action + " shortcut did not move the window");
        settle(window);
        return true;
    }

    static bool near(const std::optional<Frame>& f, const Frame& want) {
        auto close = [](int a, int b) { return std::abs(a - b) <= 24; };
        return f && close(f->x, want.x) && close(f->y, want.y) &&
               close(f->x + f->width, want.x + want.width) &&
               close(f->y + f->height, want.y + want.height);
    }

    // Waits until the window has stopped moving and its new contents are drawn.
    void settle(xcb_window_t window) {
        std::optional<Frame> last = rig_.visibleFrame(window);
        auto unmoved = [&] {
            auto now = rig_.visibleFrame(window);
            const bool same = now == last;
            last = now;
            return same;
        };
        // Still for 200 ms, within about two seconds.
        for (int tries = 0; tries < 10 && !staysTrue(unmoved, 200ms); ++tries) {
        }
        pause(200ms);
    }

    Frame workArea() {
        const auto a = rig_.cardinals(rig_.root(), "_NET_WORKAREA");
        if (a.size() < 4) return {0, 0, kWidth, kHeight - kPanelHeight};
        return {int(a[0]), int(a[1]), int(a[2]), int(a[3])};
    }

    bool saveScreen(const fs::path& file) {
        xcb_connection_t* c = rig_.connection();
        rig_.sync();
        auto* image = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rig_.root(), 0, 0, kWidth, kHeight, ~0u),
            nullptr);
        if (!image) return false;
        const bool whole = xcb_get_image_data_length(image) >= kWidth * kHeight * 4;
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        if (whole) {
            // The server's 24-bit TrueColor pixels are 32-bit words 0x00RRGGBB, as QImage's.
            const auto* words = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
            for (int y = 0; y < kHeight; ++y) {
                auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(y));
                for (int x = 0; x < kWidth; ++x) line[x] = 0xff000000u | words[y * kWidth + x];
            }
        }
        std::free(image);
        return whole && picture.save(QString::fromStdString(file.string()), "PNG");
    }

    static void pause(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

    bool say(std::string line) {
        said_ = std::move(line);
        return true;
    }
    bool stop(std::string why) {
        error_ = std::move(why);
        return false;
    }
    int fail(const std::string& why) {
        std::fprintf(stderr, "Kestro demo: %s\n", why.c_str());
        if (rig_.kestro().started())
            std::fprintf(stderr, "kestro said:\n%s\n", rig_.kestroLog().c_str());
        return 1;
    }

    fs::path out_;
    X11Rig rig_;
    std::unique_ptr<TrayPanel> panel_;
    xcb_window_t notes_ = XCB_NONE;
    xcb_window_t terminal_ = XCB_NONE;
    xcb_window_t settings_ = XCB_NONE;
    std::string said_;
    std::string error_;
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: kestro_demo [--out DIR]\n"
                 "Runs a short tour of Kestro on a throwaway virtual desktop and saves a picture "
                 "of each step in DIR (default ./kestro-demo).\n");
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out = "kestro-demo";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        usage(stderr);
        return 2;
    }
    return Tour(out).run();
}
