// Kestro's hands inside KWin. This script only reads, sets and reports: it tells Kestro what
// the windows and outputs are, carries out the frames Kestro asks for, and reports interactive
// moves. Every decision (which frame, which region, which shortcut) is made by Kestro itself.
//
// Kestro -> script: one call to Kestro stays waiting for commands and is answered as soon as
// there are some; when none is waiting (at start, or after a failed call), Kestro invokes the
// keyless shortcut "Kestro: Commands" over kglobalaccel, whose handler fetches them and waits
// again.
// Script -> Kestro: callDBus to the object Kestro exports on the session bus, addressed to the
// connection that held Kestro's bus name when the script started (Kestro loads the script only
// once it holds the name): a program that takes the name after Kestro is gone hears nothing.
// When that connection leaves the bus (Kestro quit without unloading the script, or was
// killed), the script puts KWin's options back and unloads itself, and Kestro's keys go with it.
//
// Kestro's shortcuts are KWin's: their handlers run here, as soon as KWin has the key. Kestro
// keeps a table of what each key would do (a window and its frame), worked out again after
// every change reported to it; while nothing has changed since, a key sets that frame at once
// and tells Kestro afterwards. Otherwise the key waits for Kestro's answer.

var BUS = {
    name: "io.kestro.Kestro",
    service: "",  // the unique name of the connection that holds `name` as the script starts
    path: "/KWin",
    iface: "io.kestro.KWinBridge"
};
var DAEMON = ["org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus"];
// How often the script looks whether Kestro's connection is still on the bus.
var WATCH_MS = 2000;
// Longer texts of a window (a title can be any length) are cut: Kestro needs no more, and its
// reports stay within the size Kestro accepts.
var TEXT_LIMIT = 512;

// Every name that differs between KWin 5.27 and Plasma 6, in one place.
var api = (function () {
    var six = typeof workspace.windowList === "function";
    return {
        generation: six ? 6 : 5,
        windows: function () {
            return six ? workspace.windowList() : workspace.clientList();
        },
        active: function () {
            return six ? workspace.activeWindow : workspace.activeClient;
        },
        activate: function (w) {
            if (six) workspace.activeWindow = w;
            else workspace.activeClient = w;
        },
        windowAdded: six ? workspace.windowAdded : workspace.clientAdded,
        windowRemoved: six ? workspace.windowRemoved : workspace.clientRemoved,
        windowActivated: six ? workspace.windowActivated : workspace.clientActivated,
        outputsChanged: six ? [workspace.screensChanged]
                            : [workspace.numberScreensChanged, workspace.screenResized],
        // The outputs in KWin's order, the primary one first.
        outputs: function () {
            if (six) return workspace.screens.slice();
            var list = [];
            for (var i = 0; i < workspace.numScreens; ++i) list.push(i);
            return list;
        },
        outputName: function (o) {
            return six ? o.name : "screen-" + o;
        },
        activeOutputIndex: function (outputs) {
            var a = workspace.activeScreen;
            for (var i = 0; i < outputs.length; ++i)
                if (outputs[i] === a || (six && outputs[i].name === a.name)) return i;
            return 0;
        },
        area: function (kind, output) {
            return workspace.clientArea(kind, output, workspace.currentDesktop);
        },
        moveStarted: function (w) {
            return six ? w.interactiveMoveResizeStarted : w.clientStartUserMovedResized;
        },
        moveStepped: function (w) {
            return six ? w.interactiveMoveResizeStepped : w.clientStepUserMovedResized;
        },
        moveFinished: function (w) {
            return six ? w.interactiveMoveResizeFinished : w.clientFinishUserMovedResized;
        },
        // Leaves maximised and tiled states, so that a frame is taken as it is.
        unmaximize: function (w) {
            if (w.tile) w.tile = null;
            if (typeof w.setMaximize === "function") w.setMaximize(false, false);
        }
    };
})();

var FULL_AREA = 7;      // KWin.ScreenArea: the whole output
var MAXIMIZE_AREA = 2;  // KWin.MaximizeArea: the output minus panels and docks

function box(r) {
    return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];
}

function idOf(w) {
    return String(w.internalId);
}

function kindOf(w) {
    if (w.dock) return "dock";
    if (w.desktopWindow) return "desktop";
    if (w.normalWindow || w.dialog) return "normal";
    return "other";
}

function text(value) {
    return String(value || "").slice(0, TEXT_LIMIT);
}

function describe(w) {
    return {
        id: idOf(w),
        pid: w.pid,
        desktopFile: text(w.desktopFileName),
        "class": text(w.resourceClass),
        caption: text(w.caption),
        frame: box(w.frameGeometry),
        kind: kindOf(w),
        minimized: !!w.minimized,
        fullScreen: !!w.fullScreen,
        wayland: !(w.windowId > 0)
    };
}

// The windows bottom first, as KWin stacks them.
function stacking() {
    var order = api.windows().slice();
    order.sort(function (a, b) {
        return a.stackingOrder - b.stackingOrder;
    });
    var list = [];
    for (var i = 0; i < order.length; ++i) {
        var w = order[i];
        if (!w || w.deleted || !w.managed) continue;
        list.push(describe(w));
    }
    return list;
}

// The snapshot Kestro mirrors; `pointer`, when given, stands for the pointer's position.
function snapshot(pointer) {
    var outputs = api.outputs();
    var described = [];
    for (var i = 0; i < outputs.length; ++i) {
        described.push({
            name: api.outputName(outputs[i]),
            geometry: box(api.area(FULL_AREA, outputs[i])),
            area: box(api.area(MAXIMIZE_AREA, outputs[i]))
        });
    }
    var active = api.active();
    var cursor = pointer || workspace.cursorPos;
    return JSON.stringify({
        generation: api.generation,
        version: version,
        outputs: described,
        activeOutput: api.activeOutputIndex(outputs),
        windows: stacking(),
        active: active ? idOf(active) : "",
        cursor: [Math.round(cursor.x), Math.round(cursor.y)]
    });
}

// Reports go one at a time: while one is on its way, changes only mark the mirror stale, and
// the next report leaves when the answer comes. A burst of changes costs one or two reports.
// Until Kestro's connection is known and has its hello, reports only mark the mirror stale.
var reporting = true;
var stale = false;
// Counts the changes reported, so that a table of answers can tell whether it still holds.
var version = 0;
// Set while a key sets its frame: the report waits until Kestro has heard of the key.
var keyHolding = false;

function report() {
    ++version;
    if (reporting || keyHolding) {
        stale = true;
        return;
    }
    reporting = true;
    stale = false;
    callDBus(BUS.service, BUS.path, BUS.iface, "update", snapshot(), function () {
        reporting = false;
        if (stale) report();
    });
}

// A timer that calls `handler` once, `ms` after each start; none where KWin offers no timers.
function singleShot(ms, handler) {
    if (typeof QTimer !== "function") return null;
    var timer = new QTimer();
    timer.singleShot = true;
    timer.interval = ms;
    timer.timeout.connect(handler);
    return timer;
}

function byId(id) {
    var list = api.windows();
    for (var i = 0; i < list.length; ++i)
        if (idOf(list[i]) === id) return list[i];
    return null;
}

// The outline Kestro shows during a drag. KWin hides its outline while it handles a step of a
// move (its own edge tiling uses the same one), after the step's handlers have run: shown again
// from a step's handler, it would be gone before the next picture. So each step shows Kestro's
// again once KWin is done with it, through a zero-time timer.
var outline = null;
var outlineAgain = singleShot(0, showOutline);

function showOutline() {
    if (outline) workspace.showOutline(outline.x, outline.y, outline.width, outline.height);
}

// The user's own edge tiling and maximising, put back after a drag Kestro snaps.
var savedEdges = null;

function holdEdges(hold) {
    if (hold && savedEdges === null) {
        savedEdges = {
            tiling: options.electricBorderTiling,
            maximize: options.electricBorderMaximize
        };
        options.electricBorderTiling = false;
        options.electricBorderMaximize = false;
    } else if (!hold && savedEdges !== null) {
        options.electricBorderTiling = savedEdges.tiling;
        options.electricBorderMaximize = savedEdges.maximize;
        savedEdges = null;
    }
}

// The keys' answers as Kestro prepared them, and the shortcuts already given a handler.
var prepared = { version: -1, answers: {} };
var shortcuts = {};
// The frame a key set last, which Kestro's handling of the same key asks for once more.
var keyFrame = null;

function placeFrame(w, c) {
    if (w.fullScreen) w.fullScreen = false;
    api.unmaximize(w);
    w.frameGeometry = { x: c.x, y: c.y, width: c.width, height: c.height };
}

// A busy Wayland client may take a new size and yet go on drawing at the old one (Qt 6 does when
// a configure comes while it waits too long for the compositor's frame callback): its size does
// not change at all (KWin moves it all the same), and the same size asked again is ignored as
// the one it has. A while after each frame, such a window is asked for one pixel less height,
// then for the frame again. A window that takes the frame once is let go (someone may move it
// next), and so is one that answers with a size of its own. A nudge always leaves a try for the
// frame itself, so that a window sizing itself in steps (a terminal) is not left a step short.
var FRAME_TRIES = 4;
var FRAME_HOLD_MS = 2000;
var held = {};
var frameCheck = singleShot(400, checkFrames);

function sameSize(r, s) {
    return Math.round(r.width) === Math.round(s.width) &&
           Math.round(r.height) === Math.round(s.height);
}

function ask(w, entry, nudge) {
    var c = entry.frame;
    var f = w.frameGeometry;
    entry.asked = { width: f.width, height: f.height };
    entry.nudged = nudge;
    placeFrame(w, nudge ? { x: c.x, y: c.y, width: c.width, height: c.height - 1 } : c);
    if (frameCheck) frameCheck.start();
}

function checkFrames() {
    for (var id in held) {
        var entry = held[id];
        var w = byId(id);
        // Let go after the last try, a while later, at the user's own move, or when the window
        // answered the frame with a size of its own.
        var ignored = w && sameSize(w.frameGeometry, entry.asked);
        if (!w || entry.tries <= 0 || Date.now() > entry.until || w.move || w.resize ||
            (!ignored && !entry.nudged)) {
            delete held[id];
            continue;
        }
        entry.tries -= 1;
        // Ignored outright: a nudge, or after one, the frame; the nudge answered: the frame.
        ask(w, entry, ignored && !entry.nudged && entry.tries > 0);
    }
}

// At every change of a window's frame.
function frameTaken(w) {
    var id = idOf(w);
    if (held[id] && sameSize(w.frameGeometry, held[id].frame)) delete held[id];
}

function setFrame(w, c) {
    var entry = { frame: c, tries: FRAME_TRIES, until: Date.now() + FRAME_HOLD_MS };
    held[idOf(w)] = entry;
    ask(w, entry, false);
}

function sameFrame(a, b) {
    return a.id === b.id && a.x === b.x && a.y === b.y && a.width === b.width &&
           a.height === b.height;
}

function keyPressed(name) {
    var answer = prepared.version === version ? prepared.answers[name] : undefined;
    var w = answer ? byId(answer.id) : null;
    var active = api.active();
    var done = !!w && !!active && idOf(active) === idOf(w);
    if (done) {
        // The frame first, for speed; Kestro hears of the key before the frame's report.
        keyHolding = true;
        keyFrame = answer;
        setFrame(w, answer);
        keyHolding = false;
    }
    if (BUS.service)
        callDBus(BUS.service, BUS.path, BUS.iface, "pressed", name, done, function () {});
    if (stale && !reporting) report();
}

function listenTo(list) {
    for (var i = 0; i < list.length; ++i) {
        var name = list[i].name;
        if (shortcuts[name]) continue;
        // No keys here: Kestro gives them through the shortcut service, which keeps them.
        shortcuts[name] = registerShortcut(name, list[i].text, "", (function (n) {
            return function () {
                keyPressed(n);
            };
        })(name));
    }
}

function apply(text) {
    var commands;
    try {
        commands = JSON.parse(text);
    } catch (e) {
        return;
    }
    var changed = false;
    for (var i = 0; i < commands.length; ++i) {
        var c = commands[i];
        if (c.op === "prepared") {
            // Without answers: the ones held still hold at the new count.
            prepared = { version: c.version, answers: c.answers || prepared.answers };
            continue;
        }
        if (c.op === "shortcuts") {
            listenTo(c.list || []);
            continue;
        }
        if (c.op === "outline") {
            outline = { x: c.x, y: c.y, width: c.width, height: c.height };
            showOutline();
            continue;
        }
        if (c.op === "hideOutline") {
            outline = null;
            workspace.hideOutline();
            continue;
        }
        if (c.op === "report") {
            report();
            continue;
        }
        var w = byId(c.id);
        if (!w) continue;
        changed = true;
        if (c.op === "frame") {
            var again = keyFrame !== null && sameFrame(keyFrame, c);
            keyFrame = null;
            if (!again) setFrame(w, c);
        } else if (c.op === "unminimize") {
            w.minimized = false;
            api.activate(w);
        } else if (c.op === "unfullscreen") {
            w.fullScreen = false;
        }
    }
    if (changed) report();
}

// The waiting call: commands come back as its answer, and the next call waits again.
function waitForCommands() {
    callDBus(BUS.service, BUS.path, BUS.iface, "waitCommands", function (text) {
        apply(text);
        waitForCommands();
    });
}

function fetchCommands() {
    if (!BUS.service) return;
    // A report that never got its answer (Kestro went away) must not stop the next ones.
    reporting = false;
    callDBus(BUS.service, BUS.path, BUS.iface, "takeCommands", function (text) {
        apply(text);
        waitForCommands();
    });
}

// Interactive moves: start, steps (one at a time, the latest pointer position), finish.
var stepping = false;
var stepWaiting = false;
// A move just started, told to Kestro at its first step. KWin starts a move only once the
// pointer has left a small square around the press, and a quick hand is far from the press by
// then; at the first step the window has followed the pointer, which is again where it held the
// window, so the press is the window's first place plus that offset.
var starting = null;

function startMove(w) {
    var now = w.frameGeometry;
    var p = workspace.cursorPos;
    var press = { x: starting.x + (p.x - now.x), y: starting.y + (p.y - now.y) };
    starting = null;
    callDBus(BUS.service, BUS.path, BUS.iface, "moveStarted", snapshot(press), idOf(w),
             function (snaps) {
                 if (snaps && w.move) holdEdges(true);
             });
}

function sendStep() {
    if (stepping) {
        stepWaiting = true;
        return;
    }
    stepping = true;
    stepWaiting = false;
    var p = workspace.cursorPos;
    callDBus(BUS.service, BUS.path, BUS.iface, "moveStepped", Math.round(p.x), Math.round(p.y),
             function () {
                 stepping = false;
                 if (stepWaiting) sendStep();
             });
}

function watch(w) {
    w.frameGeometryChanged.connect(function () {
        frameTaken(w);
        report();
    });
    if (w.stackingOrderChanged) w.stackingOrderChanged.connect(report);
    if (w.minimizedChanged) w.minimizedChanged.connect(report);
    if (w.fullScreenChanged) w.fullScreenChanged.connect(report);
    api.moveStarted(w).connect(function () {
        delete held[idOf(w)];
        if (!w.move) return;
        stepping = false;
        stepWaiting = false;
        var f = w.frameGeometry;
        starting = { window: w, x: f.x, y: f.y };
    });
    api.moveStepped(w).connect(function () {
        if (!w.move || !BUS.service) return;
        if (starting && starting.window === w) startMove(w);
        if (outline) {
            if (outlineAgain) outlineAgain.start();
            else showOutline();
        }
        sendStep();
    });
    api.moveFinished(w).connect(function () {
        // A move that never stepped did not move the window.
        starting = null;
        holdEdges(false);
        if (!BUS.service) return;
        var p = workspace.cursorPos;
        callDBus(BUS.service, BUS.path, BUS.iface, "moveFinished", snapshot(),
                 Math.round(p.x), Math.round(p.y), apply);
    });
}

var known = api.windows();
for (var i = 0; i < known.length; ++i) watch(known[i]);
api.windowAdded.connect(function (w) {
    watch(w);
    report();
});
api.windowRemoved.connect(report);
api.windowActivated.connect(report);
for (var k = 0; k < api.outputsChanged.length; ++k)
    if (api.outputsChanged[k]) api.outputsChanged[k].connect(report);
if (workspace.virtualScreenGeometryChanged) workspace.virtualScreenGeometryChanged.connect(report);
if (workspace.currentDesktopChanged) workspace.currentDesktopChanged.connect(report);

registerShortcut("Kestro: Commands", "Kestro: fetch queued commands (no key)", "", fetchCommands);

// Kestro went away without unloading the script: nothing may stay changed or taken for it.
var gone = false;
function kestroGone() {
    if (gone) return;
    gone = true;
    holdEdges(false);
    outline = null;
    workspace.hideOutline();
    callDBus("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", "kestro");
}

function watchKestro() {
    if (typeof QTimer !== "function") return;
    var timer = new QTimer();
    timer.singleShot = false;
    timer.interval = WATCH_MS;
    timer.timeout.connect(function () {
        callDBus(DAEMON[0], DAEMON[1], DAEMON[2], "NameHasOwner", BUS.service, function (has) {
            if (!has) {
                timer.stop();
                kestroGone();
            }
        });
    });
    timer.start();
}

callDBus(DAEMON[0], DAEMON[1], DAEMON[2], "GetNameOwner", BUS.name, function (owner) {
    BUS.service = String(owner);
    watchKestro();
    callDBus(BUS.service, BUS.path, BUS.iface, "hello", snapshot(), function (text) {
        reporting = false;
        apply(text);
        waitForCommands();
        // What changed while the hello was on its way.
        if (stale) report();
    });
});
