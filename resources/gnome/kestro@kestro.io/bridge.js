// The D-Bus object Kestro drives GNOME Shell through: io.kestro.Shell at /io/kestro/Shell.
// It reports (a snapshot of windows, monitors and work areas, sent again whenever any of it
// changes, and the user's window moves), carries out frames and previews, and passes on the
// shortcuts Kestro binds. Every decision is Kestro's.
const { Gio, GLib, Meta, Shell, St } = imports.gi;
const Main = imports.ui.main;

const BUS_NAME = 'io.kestro.Shell';
const OBJECT_PATH = '/io/kestro/Shell';
// Raised whenever what the bridge offers changes in a way Kestro must know of.
const VERSION = 1;
// How long, and how often, a frame Kestro set is asked for again when a late answer of the
// window's client takes it elsewhere, or when the client does not answer it at all; and how long
// after asking a window is looked at again.
const FRAME_HOLD_US = 600000;
const STATE_HOLD_US = 2000000;
const FRAME_RETRIES = 6;
const FRAME_CHECK_MS = 400;

const INTERFACE = `
<node>
  <interface name="io.kestro.Shell">
    <property name="Version" type="u" access="read"/>
    <method name="Snapshot">
      <arg name="snapshot" type="s" direction="out"/>
    </method>
    <method name="Apply">
      <arg name="commands" type="s" direction="in"/>
    </method>
    <method name="BindKey">
      <arg name="name" type="s" direction="in"/>
      <arg name="accelerator" type="s" direction="in"/>
      <arg name="bound" type="b" direction="out"/>
    </method>
    <method name="UnbindKey">
      <arg name="name" type="s" direction="in"/>
    </method>
    <method name="SetDragSnap">
      <arg name="snaps" type="b" direction="in"/>
    </method>
    <signal name="Changed">
      <arg name="snapshot" type="s"/>
    </signal>
    <signal name="KeyPressed">
      <arg name="name" type="s"/>
    </signal>
    <signal name="MoveStarted">
      <arg name="snapshot" type="s"/>
      <arg name="window" type="s"/>
    </signal>
    <signal name="MoveStepped">
      <arg name="x" type="i"/>
      <arg name="y" type="i"/>
    </signal>
    <signal name="MoveFinished">
      <arg name="snapshot" type="s"/>
      <arg name="x" type="i"/>
      <arg name="y" type="i"/>
    </signal>
  </interface>
</node>`;

function box(r) {
    return [r.x, r.y, r.width, r.height];
}

function kindOf(w) {
    switch (w.get_window_type()) {
    case Meta.WindowType.NORMAL:
    case Meta.WindowType.DIALOG:
    case Meta.WindowType.MODAL_DIALOG:
        return 'normal';
    case Meta.WindowType.DOCK:
        return 'dock';
    case Meta.WindowType.DESKTOP:
        return 'desktop';
    default:
        return 'other';
    }
}

// The application's id as the ignore list names it: the desktop file the Shell matched the
// window with, else what the window says of itself.
function applicationId(w) {
    const app = Shell.WindowTracker.get_default().get_window_app(w);
    const id = app ? app.get_id() : '';
    if (id && !id.startsWith('window:')) return id;
    return w.get_sandboxed_app_id() || w.get_gtk_application_id() || '';
}

function describe(w) {
    return {
        id: String(w.get_id()),
        pid: w.get_pid(),
        desktopFile: applicationId(w),
        class: w.get_wm_class() || '',
        caption: w.get_title() || '',
        frame: box(w.get_frame_rect()),
        kind: kindOf(w),
        minimized: w.minimized,
        fullScreen: w.is_fullscreen(),
        wayland: w.get_client_type() === Meta.WindowClientType.WAYLAND,
    };
}

// The monitors with the primary first, as Kestro counts them.
function monitorOrder() {
    const count = global.display.get_n_monitors();
    const primary = global.display.get_primary_monitor();
    const order = [primary];
    for (let i = 0; i < count; ++i) {
        if (i !== primary)
            order.push(i);
    }
    return order;
}

function sameSize(a, b) {
    return a.width === b.width && a.height === b.height;
}

function sameRect(a, b) {
    return a.x === b.x && a.y === b.y && sameSize(a, b);
}

// An accelerator's modifiers that keep it from being typing: Shift alone does not.
const HOLDING_MODIFIERS = ['control', 'ctrl', 'primary', 'alt', 'super', 'meta', 'hyper',
    'mod1', 'mod2', 'mod3', 'mod4', 'mod5'];

// Whether an accelerator ("<Control><Alt>Left") leaves ordinary typing alone: one with Ctrl, Alt
// or Super held, or a function key. A bare Return or Ctrl-less C bound here would never reach an
// application again.
function holdsModifier(accelerator) {
    const match = /^((?:<[A-Za-z0-9_]+>)*)([^<>]+)$/.exec(accelerator);
    if (!match)
        return false;
    const modifiers = (match[1].match(/<([^>]+)>/g) || [])
        .map(m => m.slice(1, -1).toLowerCase());
    return modifiers.some(m => HOLDING_MODIFIERS.includes(m)) || /^F([1-9]|[12][0-9]|3[0-5])$/.test(match[2]);
}

var KestroBridge = class {
    // `peer` says which connection is Kestro's; the bridge serves and reports to it alone.
    constructor(peer) {
        this._windows = new Map();   // Meta.Window -> its signal ids
        this._frames = new Map();    // Meta.Window -> the frame Kestro set lately
        this._bindings = new Map();  // name -> accelerator action
        this._actions = new Map();   // accelerator action -> name
        this._globalSignals = [];
        this._changeSource = 0;
        this._frameCheckSource = 0;
        this._dragSnap = false;
        this._moving = null;
        this._preview = null;
        this._heldTilePreview = null;

        this._peer = peer;
        // Whatever Kestro set up goes with it, however it left (quit, killed, or its name let
        // go): its keys reach applications again at once.
        this._peer.observe(name => {
            if (!name)
                this._forget();
        });

        this._dbus = Gio.DBusExportedObject.wrapJSObject(INTERFACE, this);
        this._dbus.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.NONE,
            null, null, null);

        const display = global.display;
        this._connect(display, 'window-created', (d, w) => {
            this._watch(w);
            this._changed();
        });
        this._connect(display, 'notify::focus-window', () => this._changed());
        this._connect(display, 'restacked', () => this._changed());
        this._connect(display, 'workareas-changed', () => this._changed());
        this._connect(display, 'grab-op-begin', (d, w, op) => this._grabBegin(w, op));
        this._connect(display, 'grab-op-end', (d, w, op) => this._grabEnd(w, op));
        this._connect(display, 'accelerator-activated', (d, action) => {
            const name = this._actions.get(action);
            if (name !== undefined)
                this._signal('KeyPressed', new GLib.Variant('(s)', [name]));
        });
        this._connect(global.workspace_manager, 'active-workspace-changed',
            () => this._changed());
        this._connect(Main.layoutManager, 'monitors-changed', () => this._changed());
        for (const actor of global.get_window_actors())
            this._watch(actor.meta_window);
    }

    // Drops every key grab, the preview and the frames asked for.
    _forget() {
        if (this._frameCheckSource)
            GLib.source_remove(this._frameCheckSource);
        this._frameCheckSource = 0;
        this._hidePreview();
        this._holdTilePreview(false);
        this._dragSnap = false;
        this._moving = null;
        for (const action of this._actions.keys())
            this._ungrab(action);
        this._actions.clear();
        this._bindings.clear();
        this._frames.clear();
    }

    destroy() {
        if (this._changeSource)
            GLib.source_remove(this._changeSource);
        this._changeSource = 0;
        this._forget();
        for (const [object, id] of this._globalSignals)
            object.disconnect(id);
        this._globalSignals = [];
        for (const [w, ids] of this._windows) {
            for (const id of ids)
                w.disconnect(id);
        }
        this._windows.clear();
        Gio.bus_unown_name(this._nameId);
        this._dbus.unexport();
        this._dbus = null;
    }

    get Version() {
        return VERSION;
    }

    // What Kestro mirrors: monitors with their work areas, the windows bottom first, the focused
    // window and the pointer.
    snapshot() {
        const workspace = global.workspace_manager.get_active_workspace();
        const order = monitorOrder();
        const current = global.display.get_current_monitor();
        const outputs = order.map(i => ({
            name: `monitor-${i}`,
            geometry: box(global.display.get_monitor_geometry(i)),
            area: box(workspace.get_work_area_for_monitor(i)),
        }));
        const windows = [];
        for (const actor of global.get_window_actors()) {
            const w = actor.meta_window;
            if (w && !w.is_override_redirect())
                windows.push(describe(w));
        }
        const focus = global.display.focus_window;
        const [x, y] = global.get_pointer();
        return JSON.stringify({
            outputs,
            activeOutput: Math.max(0, order.indexOf(current)),
            windows,
            active: focus ? String(focus.get_id()) : '',
            cursor: [x, y],
        });
    }

    // Only Kestro drives the bridge. Any other program on the session bus could otherwise move
    // and resize every window, read every window's title and take global keys through the
    // Shell, which a Wayland session keeps from ordinary programs.
    SnapshotAsync(params, invocation) {
        this._peer.admit(invocation,
            () => invocation.return_value(new GLib.Variant('(s)', [this.snapshot()])));
    }

    ApplyAsync([text], invocation) {
        this._peer.admit(invocation, () => {
            this.apply(text);
            invocation.return_value(null);
        });
    }

    BindKeyAsync([name, accelerator], invocation) {
        this._peer.admit(invocation, () => invocation.return_value(
            new GLib.Variant('(b)', [this.bindKey(name, accelerator)])));
    }

    UnbindKeyAsync([name], invocation) {
        this._peer.admit(invocation, () => {
            this.unbindKey(name);
            invocation.return_value(null);
        });
    }

    SetDragSnapAsync([snaps], invocation) {
        this._peer.admit(invocation, () => {
            this._dragSnap = snaps;
            invocation.return_value(null);
        });
    }

    // Reports go to Kestro alone, as a signal addressed to its connection, never broadcast:
    // window titles and the pointer are no other program's business.
    _signal(name, value) {
        const kestro = this._peer.name;
        if (kestro)
            Gio.DBus.session.emit_signal(kestro, OBJECT_PATH, BUS_NAME, name, value);
    }

    apply(text) {
        let commands;
        try {
            commands = JSON.parse(text);
        } catch (e) {
            return;
        }
        if (!Array.isArray(commands))
            return;
        for (const c of commands)
            this._apply(c);
    }

    bindKey(name, accelerator) {
        this.unbindKey(name);
        if (!holdsModifier(accelerator)) {
            log(`Kestro: ${accelerator} holds no modifier and is not bound`);
            return false;
        }
        // Refused (0) when the Shell, mutter or another program binds these keys already.
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE)
            return false;
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action),
            Shell.ActionMode.NORMAL | Shell.ActionMode.OVERVIEW);
        this._bindings.set(name, action);
        this._actions.set(action, name);
        return true;
    }

    unbindKey(name) {
        const action = this._bindings.get(name);
        if (action === undefined)
            return;
        this._ungrab(action);
        this._bindings.delete(name);
        this._actions.delete(action);
    }

    _ungrab(action) {
        Main.wm.allowKeybinding(Meta.external_binding_name_for_action(action), Shell.ActionMode.NONE);
        global.display.ungrab_accelerator(action);
    }

    _byId(id) {
        for (const actor of global.get_window_actors()) {
            const w = actor.meta_window;
            if (w && String(w.get_id()) === id)
                return w;
        }
        return null;
    }

    _apply(c) {
        if (c.op === 'outline') {
            this._showPreview(c);
            return;
        }
        if (c.op === 'hideOutline') {
            this._hidePreview();
            return;
        }
        const w = this._byId(String(c.id));
        if (!w)
            return;
        if (c.op === 'frame') {
            // A Wayland client answers a change of state a frame or two late: a late answer to
            // its maximise, or a size it picked while leaving that state, can come after the
            // frame was set. For a short while, a frame the window leaves, or never takes, is
            // asked for again. Leaving a maximised or full-screen state takes a busy client
            // longest.
            const leaving = w.get_maximized() || w.is_fullscreen();
            const held = {
                frame: c,
                until: GLib.get_monotonic_time() + (leaving ? STATE_HOLD_US : FRAME_HOLD_US),
                tries: FRAME_RETRIES,
            };
            this._frames.set(w, held);
            this._ask(w, held, false);
        } else if (c.op === 'unminimize') {
            w.unminimize();
            w.activate(global.get_current_time());
        } else if (c.op === 'unfullscreen') {
            w.unmake_fullscreen();
        }
    }

    _setFrame(w, c) {
        if (w.is_fullscreen())
            w.unmake_fullscreen();
        if (w.get_maximized())
            w.unmaximize(Meta.MaximizeFlags.BOTH);
        // Not a user operation: with one, X11 windows are resized but not moved.
        w.move_resize_frame(false, c.x, c.y, c.width, c.height);
    }

    // Sets the frame Kestro wants, or one pixel less high as a nudge, and looks again a while
    // later.
    _ask(w, held, nudge) {
        const c = held.frame;
        held.asked = w.get_frame_rect();
        held.nudged = nudge;
        this._setFrame(w, nudge ? { x: c.x, y: c.y, width: c.width, height: c.height - 1 } : c);
        if (this._frameCheckSource)
            GLib.source_remove(this._frameCheckSource);
        this._frameCheckSource = GLib.timeout_add(GLib.PRIORITY_DEFAULT, FRAME_CHECK_MS, () => {
            this._frameCheckSource = 0;
            this._checkFrames();
            return GLib.SOURCE_REMOVE;
        });
    }

    // Whether a held frame is still worth asking for again; one that is not is let go.
    _stillHeld(w, held) {
        if (GLib.get_monotonic_time() <= held.until && held.tries > 0)
            return true;
        this._frames.delete(w);
        return false;
    }

    // At every change of a window's size: a frame it left is asked for again, never against the
    // user's own move. A window that sizes itself in steps (a terminal) gets a few tries only.
    _holdFrame(w) {
        const held = this._frames.get(w);
        if (!held || !this._stillHeld(w, held))
            return;
        if (sameRect(w.get_frame_rect(), held.frame)) {
            held.taken = true;
            return;
        }
        if (this._moving === w)
            return;
        held.tries -= 1;
        this._ask(w, held, false);
    }

    // A busy Wayland client may take a new size and yet go on drawing at the old one (Qt 6 does
    // when a configure comes while it waits too long for the compositor's frame callback): its
    // size does not change at all (the compositor moves it all the same), and the same size
    // asked again is ignored as the one it has. Such a window is asked for one pixel less
    // height; its answer to that is a change, and the frame Kestro wants follows from _holdFrame.
    // A nudge always leaves a try for the frame itself, so that a window sizing itself in steps
    // (a terminal) is not left a step short. A window that took the frame once is not nudged:
    // someone may have moved it since.
    _checkFrames() {
        for (const [w, held] of this._frames) {
            if (!this._stillHeld(w, held) || this._moving === w || held.taken)
                continue;
            const f = w.get_frame_rect();
            if (sameSize(f, held.frame) || !sameSize(f, held.asked))
                continue;
            held.tries -= 1;
            held.until = Math.max(held.until, GLib.get_monotonic_time() + FRAME_HOLD_US);
            this._ask(w, held, !held.nudged && held.tries > 0);
        }
    }

    _connect(object, signal, handler) {
        this._globalSignals.push([object, object.connect(signal, handler)]);
    }

    _watch(w) {
        if (!w || this._windows.has(w))
            return;
        const changed = () => this._changed();
        const ids = [
            w.connect('position-changed', () => {
                this._changed();
                if (this._moving === w)
                    this._stepped();
            }),
            w.connect('size-changed', () => {
                this._holdFrame(w);
                this._changed();
            }),
            w.connect('notify::minimized', changed),
            w.connect('notify::fullscreen', changed),
            w.connect('notify::title', changed),
            w.connect('unmanaged', () => {
                const list = this._windows.get(w) || [];
                for (const id of list)
                    w.disconnect(id);
                this._windows.delete(w);
                this._frames.delete(w);
                if (this._moving === w)
                    this._moving = null;
                this._changed();
            }),
        ];
        this._windows.set(w, ids);
    }

    // Changes of one turn go out as one snapshot.
    _changed() {
        if (this._changeSource)
            return;
        this._changeSource = GLib.idle_add(GLib.PRIORITY_DEFAULT, () => {
            this._changeSource = 0;
            if (this._dbus)
                this._signal('Changed', new GLib.Variant('(s)', [this.snapshot()]));
            return GLib.SOURCE_REMOVE;
        });
    }

    _grabBegin(w, op) {
        // The user's own move or resize: a frame Kestro set before is no longer asked for.
        if (w)
            this._frames.delete(w);
        if (op !== Meta.GrabOp.MOVING || !w)
            return;
        this._moving = w;
        // A drag Kestro snaps shows Kestro's preview alone: the Shell's own tile preview waits.
        // Mutter may still tile on release; Kestro's frame comes after and is the one that
        // stays. No setting is changed for this.
        if (this._dragSnap)
            this._holdTilePreview(true);
        this._signal('MoveStarted',
            new GLib.Variant('(ss)', [this.snapshot(), String(w.get_id())]));
    }

    _stepped() {
        const [x, y] = global.get_pointer();
        this._signal('MoveStepped', new GLib.Variant('(ii)', [x, y]));
    }

    _grabEnd(w, op) {
        if (op !== Meta.GrabOp.MOVING || this._moving === null)
            return;
        this._moving = null;
        this._holdTilePreview(false);
        const [x, y] = global.get_pointer();
        this._signal('MoveFinished', new GLib.Variant('(sii)', [this.snapshot(), x, y]));
    }

    _holdTilePreview(hold) {
        if (hold && !this._heldTilePreview) {
            if (Main.wm._tilePreview)
                Main.wm._tilePreview.close();
            this._heldTilePreview = { preview: Main.wm._tilePreview };
            Main.wm._tilePreview = { open() {}, close() {}, destroy() {} };
        } else if (!hold && this._heldTilePreview) {
            Main.wm._tilePreview = this._heldTilePreview.preview;
            this._heldTilePreview = null;
        }
    }

    _showPreview(c) {
        if (!this._preview) {
            this._preview = new St.Widget({
                style: 'background-color: rgba(53, 132, 228, 0.3);' +
                    'border: 2px solid rgba(53, 132, 228, 0.8); border-radius: 8px;',
                reactive: false,
            });
            global.window_group.add_child(this._preview);
        }
        global.window_group.set_child_above_sibling(this._preview, null);
        this._preview.set_position(c.x, c.y);
        this._preview.set_size(c.width, c.height);
        this._preview.show();
    }

    _hidePreview() {
        if (!this._preview)
            return;
        this._preview.destroy();
        this._preview = null;
    }
};
