// Kestro's KWin script run in a JavaScript engine against stand-in workspaces of both KWin
// generations: 5.27's names and Plasma 6's, each without the other's, so that a call the script
// makes under a name one generation no longer has fails here. The stand-ins record what the
// script asks of KWin (D-Bus calls, shortcuts, frames) for the tests to look at.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QJSValue>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// What both generations share, then each one's own names. Signals are objects with connect()
// and emit(); callDBus records each call with its callback.
const char* kCommon = R"(
var calls = [];
var shortcutsRegistered = [];
var printed = [];
function Signal() { this.handlers = []; }
Signal.prototype.connect = function (f) { this.handlers.push(f); };
Signal.prototype.emit = function () {
    for (var i = 0; i < this.handlers.length; ++i) this.handlers[i].apply(null, arguments);
};
function callDBus() {
    var args = Array.prototype.slice.call(arguments);
    var callback = typeof args[args.length - 1] === "function" ? args.pop() : null;
    calls.push({ service: args[0], method: args[3], args: args.slice(4), reply: callback });
}
// Timers start and stop; a test fires one by emitting its timeout.
var timers = [];
function QTimer() {
    this.timeout = new Signal(); this.singleShot = false; this.interval = 0; this.active = false;
    timers.push(this);
}
QTimer.prototype.start = function () { this.active = true; };
QTimer.prototype.stop = function () { this.active = false; };
var outlineShown = false;
function registerShortcut(name, text, keys, fn) {
    shortcutsRegistered.push({ name: name, text: text, keys: keys, fn: fn });
    return true;
}
function print(text) { printed.push(String(text)); }
var options = { electricBorderTiling: true, electricBorderMaximize: true };
var nextId = 1;
function makeWindow(caption, x, y, width, height, names) {
    var w = {
        internalId: "{id-" + (nextId++) + "}", caption: caption, pid: 100, resourceClass: caption,
        desktopFileName: "", normalWindow: true, dialog: false, dock: false,
        desktopWindow: false, minimized: false, fullScreen: false, managed: true, deleted: false,
        move: false, stackingOrder: nextId, windowId: 0, tile: null,
        frameGeometryChanged: new Signal(), stackingOrderChanged: new Signal(),
        minimizedChanged: new Signal(), fullScreenChanged: new Signal(),
        setMaximize: function () {}
    };
    var geometry = { x: x, y: y, width: width, height: height };
    Object.defineProperty(w, "frameGeometry", {
        get: function () { return geometry; },
        set: function (g) {
            geometry = { x: g.x, y: g.y, width: g.width, height: g.height };
            w.frameGeometryChanged.emit();
        }
    });
    for (var i = 0; i < names.length; ++i) w[names[i]] = new Signal();
    return w;
}
)";

// KWin 5.27: clients, numbered screens.
const char* kWorkspace5 = R"(
var moveNames = ["clientStartUserMovedResized", "clientStepUserMovedResized",
                 "clientFinishUserMovedResized"];
var windows = [];
var workspace = {
    clientList: function () { return windows; },
    activeClient: null,
    clientAdded: new Signal(), clientRemoved: new Signal(), clientActivated: new Signal(),
    numberScreensChanged: new Signal(), screenResized: new Signal(),
    virtualScreenGeometryChanged: new Signal(), currentDesktopChanged: new Signal(),
    numScreens: 1, activeScreen: 0, currentDesktop: 1, cursorPos: { x: 10, y: 20 },
    clientArea: function (kind, screen, desktop) {
        if (typeof screen !== "number" || typeof desktop !== "number") throw "5.27 areas";
        return kind === 2 ? { x: 0, y: 0, width: 1440, height: 860 }
                          : { x: 0, y: 0, width: 1440, height: 900 };
    },
    showOutline: function () { outlineShown = true; },
    hideOutline: function () { outlineShown = false; }
};
function addWindow(w) { windows.push(w); workspace.activeClient = w; workspace.clientAdded.emit(w); }
)";

// Plasma 6: windows, output objects, virtual desktop objects.
const char* kWorkspace6 = R"(
var moveNames = ["interactiveMoveResizeStarted", "interactiveMoveResizeStepped",
                 "interactiveMoveResizeFinished"];
var windows = [];
var output = { name: "Virtual-1" };
var desktop = { id: "desktop-1" };
var workspace = {
    windowList: function () { return windows; },
    activeWindow: null,
    windowAdded: new Signal(), windowRemoved: new Signal(), windowActivated: new Signal(),
    screensChanged: new Signal(),
    virtualScreenGeometryChanged: new Signal(), currentDesktopChanged: new Signal(),
    screens: [output], activeScreen: output, currentDesktop: desktop,
    cursorPos: { x: 10, y: 20 },
    clientArea: function (kind, screen, d) {
        if (screen !== output || d !== desktop) throw "Plasma 6 areas";
        return kind === 2 ? { x: 0, y: 0, width: 1440, height: 860 }
                          : { x: 0, y: 0, width: 1440, height: 900 };
    },
    showOutline: function () { outlineShown = true; },
    hideOutline: function () { outlineShown = false; }
};
function addWindow(w) { windows.push(w); workspace.activeWindow = w; workspace.windowAdded.emit(w); }
)";

struct Generation {
    const char* name;
    const char* workspace;
    int number;
};

void PrintTo(const Generation& g, std::ostream* out) {
    *out << g.name;
}

class KWinScript : public ::testing::TestWithParam<Generation> {
protected:
    void SetUp() override {
        const auto& g = GetParam();
        run(kCommon);
        run(g.workspace);
        run("addWindow(makeWindow('editor', 100, 100, 620, 400, moveNames));");
        QFile file(QStringLiteral(KESTRO_KWIN_SCRIPT));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << KESTRO_KWIN_SCRIPT;
        const QJSValue result =
            engine_.evaluate(QString::fromUtf8(file.readAll()), QStringLiteral("kestro.js"));
        ASSERT_FALSE(result.isError()) << result.toString().toStdString();
        // The bus daemon names the connection that holds Kestro's name.
        answer("GetNameOwner", kKestro);
    }

    static constexpr const char* kKestro = ":1.42";

    // Runs JavaScript; a thrown error fails the test with its text.
    QJSValue run(const std::string& code) {
        const QJSValue result = engine_.evaluate(QString::fromStdString(code));
        EXPECT_FALSE(result.isError()) << code << ": " << result.toString().toStdString();
        return result;
    }
    int callCount() { return run("calls.length").toInt(); }
    json call(int index) {
        return json::parse(
            run("JSON.stringify(calls[" + std::to_string(index) + "])").toString().toStdString());
    }
    // The last call of a method, none when there was none.
    std::optional<json> lastCall(const std::string& method) {
        for (int i = callCount() - 1; i >= 0; --i)
            if (auto c = call(i); c.value("method", "") == method) return c;
        return std::nullopt;
    }
    // Answers the last call of `method` with `reply`, as Kestro would.
    void answer(const std::string& method, const std::string& reply) {
        run("(function () { for (var i = calls.length - 1; i >= 0; --i) if (calls[i].method === " +
            json(method).dump() + ") { calls[i].reply(" + json(reply).dump() +
            "); return; } throw 'no call of " + method + "'; })()");
    }
    json frameOf(int window) {
        return json::parse(
            run("JSON.stringify(windows[" + std::to_string(window) + "].frameGeometry)")
                .toString()
                .toStdString());
    }
    // The script's latest snapshot: from its last update, else its hello.
    json lastSnapshot() {
        auto update = lastCall("update");
        auto c = update ? *update : *lastCall("hello");
        return json::parse(c["args"][0].get<std::string>());
    }

    QJSEngine engine_;
};

TEST_P(KWinScript, SaysHelloWithOutputsWindowsAndTheActiveOne) {
    const auto hello = lastCall("hello");
    ASSERT_TRUE(hello);
    const json snapshot = json::parse((*hello)["args"][0].get<std::string>());
    EXPECT_EQ(snapshot["generation"], GetParam().number);
    ASSERT_EQ(snapshot["outputs"].size(), 1u);
    EXPECT_EQ(snapshot["outputs"][0]["area"], json::parse("[0,0,1440,860]"));
    EXPECT_EQ(snapshot["outputs"][0]["geometry"], json::parse("[0,0,1440,900]"));
    ASSERT_EQ(snapshot["windows"].size(), 1u);
    EXPECT_EQ(snapshot["windows"][0]["frame"], json::parse("[100,100,620,400]"));
    EXPECT_EQ(snapshot["active"], snapshot["windows"][0]["id"]);
    EXPECT_EQ(snapshot["cursor"], json::parse("[10,20]"));
}

TEST_P(KWinScript, CarriesOutFramesAndWaitsForMore) {
    const std::string id = lastSnapshot()["windows"][0]["id"];
    answer(
        "hello",
        "[" +
            json{{"op", "frame"}, {"id", id}, {"x", 0}, {"y", 0}, {"width", 720}, {"height", 860}}
                .dump() +
            "]");
    EXPECT_EQ(frameOf(0), json::parse(R"({"x":0,"y":0,"width":720,"height":860})"));
    EXPECT_TRUE(lastCall("waitCommands")) << "waits for the next commands";
    EXPECT_EQ(lastSnapshot()["windows"][0]["frame"], json::parse("[0,0,720,860]"))
        << "reports the new frame";
}

TEST_P(KWinScript, ReportsNewWindowsAndInteractiveMoves) {
    answer("hello", "[]");
    run("addWindow(makeWindow('second', 300, 200, 400, 300, moveNames));");
    answer("update", "");  // the first report's answer lets the next one leave
    EXPECT_EQ(lastSnapshot()["windows"].size(), 2u);

    run("windows[1].move = true; windows[1][moveNames[0]].emit();");
    EXPECT_FALSE(lastCall("moveStarted")) << "told at the first step";
    // The pointer is far from the press by then; the window has followed it, and the pointer
    // holds it 20, 10 from its corner, as at the press on the window at 300, 200.
    run("windows[1].frameGeometry = {x: 100, y: 50, width: 400, height: 300};"
        "workspace.cursorPos = {x: 120, y: 60}; windows[1][moveNames[1]].emit();");
    const auto started = lastCall("moveStarted");
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["args"][1], lastSnapshot()["windows"][1]["id"]);
    EXPECT_EQ(json::parse((*started)["args"][0].get<std::string>())["cursor"],
              json::parse("[320,210]"))
        << "the press";
    answer("moveStarted", "true");
    EXPECT_EQ(run("options.electricBorderTiling").toBool(), false) << "KWin's edges wait";
    const auto stepped = lastCall("moveStepped");
    ASSERT_TRUE(stepped);
    EXPECT_EQ((*stepped)["args"], json::parse("[120,60]"));
    run("windows[1].move = false; windows[1][moveNames[2]].emit();");
    EXPECT_TRUE(lastCall("moveFinished"));
    EXPECT_EQ(run("options.electricBorderTiling").toBool(), true) << "the user's edges are back";
}

// A key sets the frame prepared for it while nothing changed since, and tells Kestro it did;
// after a change it only tells Kestro.
TEST_P(KWinScript, KeysUseTheirPreparedFrameOnlyWhileItHolds) {
    const json snapshot = lastSnapshot();
    const std::string id = snapshot["windows"][0]["id"];
    const json prepared = {{"op", "prepared"},
                           {"version", snapshot["version"]},
                           {"answers",
                            {{"kestro-left-half",
                              {{"id", id}, {"x", 0}, {"y", 0}, {"width", 720}, {"height", 860}}}}}};
    const json shortcuts = {
        {"op", "shortcuts"},
        {"list", {{{"name", "kestro-left-half"}, {"text", "Kestro: Left Half"}}}}};
    answer("hello", json{shortcuts, prepared}.dump());
    ASSERT_EQ(run("shortcutsRegistered.filter(function (s) { return s.name === "
                  "'kestro-left-half'; }).length")
                  .toInt(),
              1);
    EXPECT_EQ(run("shortcutsRegistered[shortcutsRegistered.length - 1].keys").toString(), "")
        << "the keys are Kestro's to give";

    run("shortcutsRegistered[shortcutsRegistered.length - 1].fn()");
    EXPECT_EQ(lastCall("pressed")->at("args"), json::parse(R"(["kestro-left-half", true])"));
    EXPECT_EQ(frameOf(0), json::parse(R"({"x":0,"y":0,"width":720,"height":860})"));

    // Kestro found the same answers after the change the key made: the count alone renews them.
    run("windows[0].frameGeometry = {x: 50, y: 50, width: 300, height: 200};");
    answer("waitCommands",
           json::array({{{"op", "prepared"}, {"version", run("version").toInt()}}}).dump());
    run("shortcutsRegistered[shortcutsRegistered.length - 1].fn()");
    EXPECT_EQ(lastCall("pressed")->at("args"), json::parse(R"(["kestro-left-half", true])"));
    EXPECT_EQ(frameOf(0), json::parse(R"({"x":0,"y":0,"width":720,"height":860})"));

    // The frame changed since the table was made: the key waits for Kestro.
    run("windows[0].frameGeometry = {x: 50, y: 50, width: 300, height: 200};");
    run("shortcutsRegistered[shortcutsRegistered.length - 1].fn()");
    EXPECT_EQ(lastCall("pressed")->at("args"), json::parse(R"(["kestro-left-half", false])"));
    EXPECT_EQ(frameOf(0), json::parse(R"({"x":50,"y":50,"width":300,"height":200})"));
}

// Every call goes to the connection that held Kestro's name as the script started: a program
// that takes the name later hears nothing. Long texts of a window are cut.
TEST_P(KWinScript, TalksToKestrosConnectionOnly) {
    const auto asked = call(0);
    EXPECT_EQ(asked["method"], "GetNameOwner");
    EXPECT_EQ(asked["args"], json::parse(R"(["io.kestro.Kestro"])"));
    run("windows[0].caption = new Array(2000).join('x');");
    answer("hello", "[]");
    run("windows[0].frameGeometry = {x: 0, y: 0, width: 300, height: 200};");
    EXPECT_EQ(lastSnapshot()["windows"][0]["caption"].get<std::string>().size(), 512u);
    for (int i = 1; i < callCount(); ++i) EXPECT_EQ(call(i)["service"], kKestro) << call(i).dump();
}

// Kestro's connection leaves the bus in the middle of a drag Kestro snaps (it was killed): the
// script puts KWin's edge options back, hides the outline and unloads itself.
TEST_P(KWinScript, KestroGoneMidDragPutsEdgesBackAndUnloads) {
    answer("hello", R"([{"op": "outline", "x": 0, "y": 0, "width": 720, "height": 860}])");
    run("windows[0].move = true; windows[0][moveNames[0]].emit(); "
        "windows[0][moveNames[1]].emit();");
    answer("moveStarted", "true");
    ASSERT_EQ(run("options.electricBorderTiling || options.electricBorderMaximize").toBool(),
              false);
    const std::string watch = "timers.filter(function (t) { return !t.singleShot && t.active; })";
    ASSERT_EQ(run(watch + ".length").toInt(), 1) << "the script watches Kestro's connection";
    run(watch + "[0].timeout.emit()");
    const auto asked = lastCall("NameHasOwner");
    ASSERT_TRUE(asked);
    EXPECT_EQ((*asked)["args"], json::parse(R"([":1.42"])"));
    answer("NameHasOwner", "true");
    EXPECT_FALSE(lastCall("unloadScript")) << "still there";
    run(watch + "[0].timeout.emit()");
    run("(function () { for (var i = calls.length - 1; i >= 0; --i) if (calls[i].method === "
        "'NameHasOwner') { calls[i].reply(false); return; } })()");
    EXPECT_EQ(run("options.electricBorderTiling && options.electricBorderMaximize").toBool(), true);
    EXPECT_FALSE(run("outlineShown").toBool());
    const auto unload = lastCall("unloadScript");
    ASSERT_TRUE(unload);
    EXPECT_EQ((*unload)["service"], "org.kde.KWin");
    EXPECT_EQ((*unload)["args"], json::parse(R"(["kestro"])"));
}

std::string generationName(const ::testing::TestParamInfo<Generation>& generation) {
    return generation.param.name;
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, KWinScript,
                         ::testing::Values(Generation{"KWin5", kWorkspace5, 5},
                                           Generation{"Plasma6", kWorkspace6, 6}),
                         generationName);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
