#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Files.h"
#include "X11Rig.h"

namespace kestro::x11test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tour's desktop: 1280 x 800 with a 30-pixel tray panel along the bottom.
constexpr int kWidth = 1280;
constexpr int kWorkHeight = 770;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom excluded
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

bool light(QRgb p) {
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}
bool dark(QRgb p) {
    return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
}
// The accent the preview's outline is drawn in: a clear blue.
bool accent(QRgb p) {
    return qBlue(p) > 150 && qBlue(p) > qRed(p) + 80;
}

// The share of the box's pixels for which `test` holds.
template <class Test>
double share(const QImage& image, const Box& box, Test test) {
    int hits = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) hits += test(image.pixel(x, y)) ? 1 : 0;
    return double(hits) / (box.width() * box.height());
}

// Where a light panel came up between two pictures: the longest run of columns holding many
// pixels that are light in `after` and were not in `before`, and within those columns the longest
// run of such rows. A title bar that turned light elsewhere is too thin or too far to count.
std::optional<Box> newLightPanel(const QImage& before, const QImage& after) {
    auto isNew = [&](int x, int y) {
        return light(after.pixel(x, y)) && !light(before.pixel(x, y));
    };
    // Separators and lines of text leave a few thinner rows: gaps that short do not break a run.
    auto longestRun = [](const std::vector<int>& counts, int& first, int& last) {
        constexpr int kGap = 12;
        first = last = 0;
        int start = -1, end = -1;
        for (int i = 0; i <= int(counts.size()); ++i) {
            const bool full = i < int(counts.size()) && counts[i] > 150;
            if (full && start >= 0 && i - end <= kGap) {
                end = i + 1;
                continue;
            }
            if (start >= 0 && end - start > last - first) first = start, last = end;
            if (full) start = i, end = i + 1;
        }
        return last > first;
    };
    Box box;
    std::vector<int> columns(after.width()), rows(after.height());
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x) columns[x] += isNew(x, y);
    if (!longestRun(columns, box.left, box.right)) return std::nullopt;
    for (int y = 0; y < after.height(); ++y)
        for (int x = box.left; x < box.right; ++x) rows[y] += isNew(x, y);
    if (!longestRun(rows, box.top, box.bottom)) return std::nullopt;
    return box;
}

class DemoTourTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kestro-demo-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(dir_, ec);
        else
            std::cerr << "the tour's pictures are kept in " << dir_ << "\n";
    }

    // The tour with no display, writing into dir_.
    ChildProcess startTour() {
        ChildProcess::Options o;
        o.argv = {KESTRO_DEMO_EXECUTABLE, "--out", (dir_ / "out").string()};
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
        o.environment = env;
        o.stdoutPath = dir_ / "tour.out";
        o.stderrPath = dir_ / "tour.err";
        return ChildProcess(std::move(o));
    }

    QImage picture(const std::string& name) {
        QImage image(QString::fromStdString((dir_ / "out" / (name + ".png")).string()));
        EXPECT_FALSE(image.isNull()) << name << ".png is missing or unreadable";
        return image.convertToFormat(QImage::Format_RGB32);
    }

    fs::path dir_;
};

// With no display at all, the tour builds its own, says what each step does and leaves pictures
// that show it: a window on the left half, the preview during a drag, the open tray menu, and the
// settings window in English and in German.
TEST_F(DemoTourTest, RunsHeadlessAndItsPicturesShowEachStep) {
    ChildProcess tour = startTour();
    ASSERT_TRUE(tour.started()) << tour.startError();
    ASSERT_TRUE(tour.waitForExit(90s)) << "the tour did not end";
    ASSERT_EQ(tour.waitStatus(), 0) << readFile(dir_ / "tour.out") << tour.readStderr();

    const std::string said = readFile(dir_ / "tour.out");
    for (const char* step : {"[1/9]", "[5/9]", "[9/9]", "09-settings-german.png"})
        EXPECT_NE(said.find(step), std::string::npos) << step << " missing from:\n" << said;
    EXPECT_NE(said.find((dir_ / "out").string()), std::string::npos) << "where are the pictures?";

    // Notes is blue #1f6fb2, and Ctrl+Alt+Left gave it the left half of the work area.
    const QImage left = picture("02-left-half");
    ASSERT_EQ(left.width(), kWidth);
    auto notes = [](QRgb p) { return p == qRgb(0x1f, 0x6f, 0xb2); };
    const int half = kWidth / 2;
    EXPECT_GT(share(left, {10, 40, half - 20, kWorkHeight - 20}, notes), 0.8);
    EXPECT_LT(share(left, {half + 10, 40, kWidth - 10, kWorkHeight - 20}, notes), 0.01);

    // While the title bar is dragged against the right edge, an outline frames the right half:
    // every line across each of its four sides crosses it, where before the drag nothing did.
    const QImage before = picture("04-restore");
    const QImage preview = picture("05-drag-preview");
    const std::vector<std::pair<Box, bool>> sides = {
        {{half, 100, half + 16, 320}, true},      // left side, crossed row by row
        {{kWidth - 16, 100, kWidth, 320}, true},  // right side, above the window
        {{half + 40, 0, half + 360, 16}, false},  // top, column by column
        {{half + 40, kWorkHeight - 16, half + 360, kWorkHeight}, false},  // bottom
    };
    for (const auto& [side, rowByRow] : sides) {
        int crossed = 0, crossedBefore = 0, lines = 0;
        for (int i = rowByRow ? side.top : side.left; i < (rowByRow ? side.bottom : side.right);
             ++i, ++lines) {
            bool now = false, then = false;
            for (int j = rowByRow ? side.left : side.top; j < (rowByRow ? side.right : side.bottom);
                 ++j) {
                const int x = rowByRow ? j : i, y = rowByRow ? i : j;
                now = now || accent(preview.pixel(x, y));
                then = then || accent(before.pixel(x, y));
            }
            crossed += now;
            crossedBefore += then;
        }
        EXPECT_EQ(crossed, lines) << "side at " << side.left << "," << side.top;
        EXPECT_EQ(crossedBefore, 0) << "side at " << side.left << "," << side.top;
    }

    // The menu rises from the tray panel: a tall light panel with dark text.
    const QImage snapped = picture("06-drag-snapped");
    const QImage menuShot = picture("07-tray-menu");
    const auto menu = newLightPanel(snapped, menuShot);
    ASSERT_TRUE(menu) << "no menu in the picture";
    EXPECT_GT(menu->height(), 400);
    EXPECT_GT(menu->width(), 200);
    EXPECT_GE(menu->bottom, kWorkHeight - 10);
    EXPECT_GT(share(menuShot, *menu, light), 0.6);
    EXPECT_GT(share(menuShot, *menu, dark), 0.01);

    // The settings window, centred, light with dark text; in German its texts change and it stays
    // where it was.
    const QImage english = picture("08-settings-english");
    const QImage german = picture("09-settings-german");
    const auto window = newLightPanel(snapped, english);
    ASSERT_TRUE(window) << "no settings window in the picture";
    EXPECT_NEAR((window->left + window->right) / 2, kWidth / 2, 20);
    EXPECT_GT(window->width(), 400);
    EXPECT_GT(window->height(), 500);
    EXPECT_GT(share(english, *window, dark), 0.01);
    int changed = 0, changedOutside = 0;
    const Box withTitle{window->left - 4, window->top - 30, window->right + 4, window->bottom + 4};
    for (int y = 0; y < german.height(); ++y)
        for (int x = 0; x < german.width(); ++x)
            if (german.pixel(x, y) != english.pixel(x, y)) {
                ++changed;
                changedOutside += withTitle.contains(x, y) ? 0 : 1;
            }
    EXPECT_GT(changed, 3000) << "the texts did not change";
    EXPECT_EQ(changedOutside, 0) << "window " << window->left << "," << window->top << " to "
                                 << window->right << "," << window->bottom;
}

// The children of `parent` still running, read from /proc (zombies are done).
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry.path().filename().c_str()));
        if (pid <= 0) continue;
        const std::string stat = readFile(entry.path() / "stat");
        const auto close = stat.rfind(')');
        char state = 0;
        int ppid = 0;
        if (close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z')
            children.push_back(pid);
    }
    return children;
}

bool running(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class DemoTourSignalTest : public DemoTourTest, public ::testing::WithParamInterface<int> {};

// However the tour is stopped once its desktop is up, it takes the desktop with it: Xvfb, the
// window manager, the panel, kestro and the sample windows.
TEST_P(DemoTourSignalTest, StoppingTheTourStopsItsDesktop) {
    ChildProcess tour = startTour();
    ASSERT_TRUE(tour.started()) << tour.startError();
    ASSERT_TRUE(waitUntil(
        [&] { return readFile(dir_ / "tour.out").find("[1/9]") != std::string::npos; }, 30s))
        << "the desktop never came up: " << tour.readStderr();
    const std::vector<pid_t> started = childrenOf(tour.pid());
    ASSERT_GE(started.size(), 3u) << "Xvfb, openbox, tint2, kestro...";

    ASSERT_EQ(::kill(tour.pid(), GetParam()), 0);
    ASSERT_TRUE(tour.waitForExit(15s)) << "the tour went on";
    ASSERT_TRUE(tour.waitStatus());
    ASSERT_TRUE(WIFEXITED(*tour.waitStatus())) << "ended by the signal itself, not by the tour";
    EXPECT_EQ(WEXITSTATUS(*tour.waitStatus()), 128 + GetParam()) << tour.readStderr();
    for (pid_t pid : started)
        EXPECT_TRUE(waitUntil([&] { return !running(pid); }, 5s))
            << readFile("/proc/" + std::to_string(pid) + "/cmdline") << " survived the tour";
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoTourSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             return std::string(sigabbrev_np(signal.param));
                         });

}  // namespace
}  // namespace kestro::x11test
