// Test-only methods of Kestro's extension: a virtual keyboard and pointer, and a few ways to set
// up windows as a user would. The test world copies this file beside the installed extension,
// which runs it as the body of a function of (bridge, gi); it never ships.
const { Clutter, Gio, GLib, Meta } = gi;
const { Shell, St } = imports.gi;

// The Shell's own modules. GNOME 43 and 44 give them through `imports`; 45 and later have them
// only as ES modules, which this function body reaches with import() (the instances the Shell
// runs). The test world says which in the Shell's environment. Until they are there, Ready()
// says no.
const shellModule = name => GLib.getenv('KESTRO_SHELL_MODULES') === '1'
    ? import(`resource:///org/gnome/shell/ui/${name}.js`)
    : Promise.resolve(imports.ui[name]);
let Main = null;
let PopupMenu = null;

const INTERFACE = `
<node>
  <interface name="io.kestro.ShellTesting">
    <method name="Windows"><arg type="s" direction="out"/></method>
    <method name="Snapshot"><arg type="s" direction="out"/></method>
    <method name="Keys"><arg name="keyvals" type="au" direction="in"/></method>
    <method name="PointerMove"><arg name="x" type="d" direction="in"/><arg name="y" type="d" direction="in"/></method>
    <method name="PointerButton"><arg name="pressed" type="b" direction="in"/></method>
    <method name="Place">
      <arg name="caption" type="s" direction="in"/>
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
      <arg name="width" type="i" direction="in"/><arg name="height" type="i" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="SetState">
      <arg name="caption" type="s" direction="in"/>
      <arg name="state" type="s" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="MonitorCount"><arg type="i" direction="out"/></method>
    <method name="Ready"><arg type="b" direction="out"/></method>
    <method name="Previews"><arg type="s" direction="out"/></method>
    <method name="Screenshot">
      <arg name="path" type="s" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="MeasureKeys">
      <arg name="keyvals" type="au" direction="in"/>
      <arg name="caption" type="s" direction="in"/>
      <arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/>
      <arg name="width" type="i" direction="in"/><arg name="height" type="i" direction="in"/>
      <arg name="microseconds" type="x" direction="out"/>
    </method>
    <method name="XDisplay"><arg type="s" direction="out"/></method>
    <method name="Grabbed">
      <arg name="accelerator" type="s" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
    <method name="TopBar"><arg type="s" direction="out"/></method>
    <method name="OpenTopBar"><arg type="b" direction="out"/></method>
    <method name="ChooseRow">
      <arg name="title" type="s" direction="in"/>
      <arg type="b" direction="out"/>
    </method>
  </interface>
</node>`;

function byCaption(caption) {
    for (const actor of global.get_window_actors()) {
        const w = actor.meta_window;
        if (w && w.get_title() === caption)
            return w;
    }
    return null;
}

// The rows of a panel button's menu wherever they sit in it (sections, a scroll view), in order.
function menuItems(button) {
    const items = [];
    const collect = actor => {
        const item = actor._delegate;
        if (item instanceof PopupMenu.PopupBaseMenuItem && item !== button) {
            items.push(item);
            return;
        }
        actor.get_children().forEach(collect);
    };
    collect(button.menu.box);
    return items;
}

const seat = Clutter.get_default_backend().get_default_seat();
const keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
const pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
const now = () => GLib.get_monotonic_time();

const testing = {
    Snapshot() {
        return bridge.snapshot();
    },

    Windows() {
        const focus = global.display.focus_window;
        return JSON.stringify(global.get_window_actors().map(a => a.meta_window)
            .filter(w => w && w.get_window_type() === Meta.WindowType.NORMAL)
            .map(w => {
                const f = w.get_frame_rect();
                return {
                    id: String(w.get_id()), caption: w.get_title() || '',
                    x: f.x, y: f.y, width: f.width, height: f.height,
                    active: w === focus, minimized: w.minimized,
                    maximized: w.get_maximized() === Meta.MaximizeFlags.BOTH,
                    fullScreen: w.is_fullscreen(), monitor: w.get_monitor(),
                    wayland: w.get_client_type() === Meta.WindowClientType.WAYLAND,
                };
            }));
    },
    // A combination: every key down in order, then up in reverse.
    Keys(keyvals) {
        for (const k of keyvals)
            keyboard.notify_keyval(now(), k, Clutter.KeyState.PRESSED);
        for (const k of [...keyvals].reverse())
            keyboard.notify_keyval(now(), k, Clutter.KeyState.RELEASED);
    },
    PointerMove(x, y) {
        pointer.notify_absolute_motion(now(), x, y);
    },
    PointerButton(pressed) {
        pointer.notify_button(now(), Clutter.BUTTON_PRIMARY,
            pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    },
    Place(caption, x, y, width, height) {
        const w = byCaption(caption);
        if (!w)
            return false;
        if (w.get_maximized())
            w.unmaximize(Meta.MaximizeFlags.BOTH);
        w.move_resize_frame(false, x, y, width, height);
        return true;
    },
    SetState(caption, state) {
        const w = byCaption(caption);
        if (!w)
            return false;
        const time = global.get_current_time();
        if (state === 'maximized')
            w.maximize(Meta.MaximizeFlags.BOTH);
        else if (state === 'minimized')
            w.minimize();
        else if (state === 'fullscreen')
            w.make_fullscreen();
        else if (state === 'active')
            w.activate(time);
        else
            return false;
        return true;
    },
    // Presses a combination and answers once the window's frame is the one given: the time in
    // between in microseconds, on the Shell's own clock; -1 when it did not get there in 3 s.
    MeasureKeysAsync(params, invocation) {
        const [keyvals, caption, x, y, width, height] = params;
        const w = byCaption(caption);
        if (!w) {
            invocation.return_value(new GLib.Variant('(x)', [-1]));
            return;
        }
        const ids = [];
        let timeout = 0;
        let done = false;
        const start = now();
        const finish = value => {
            if (done)
                return;
            done = true;
            ids.forEach(id => w.disconnect(id));
            if (timeout)
                GLib.source_remove(timeout);
            invocation.return_value(new GLib.Variant('(x)', [value]));
        };
        const check = () => {
            const f = w.get_frame_rect();
            if (f.x === x && f.y === y && f.width === width && f.height === height)
                finish(now() - start);
        };
        ids.push(w.connect('position-changed', check), w.connect('size-changed', check));
        timeout = GLib.timeout_add(GLib.PRIORITY_DEFAULT, 3000, () => {
            timeout = 0;
            finish(-1);
            return GLib.SOURCE_REMOVE;
        });
        testing.Keys(keyvals);
    },
    MonitorCount() {
        return global.display.get_n_monitors();
    },
    // What a drag shows: Kestro's preview (its frame, or null) and whether the Shell's own tile
    // preview is on the screen.
    Previews() {
        const kestro = bridge._preview && bridge._preview.visible
            ? [bridge._preview.x, bridge._preview.y, bridge._preview.width, bridge._preview.height]
            : null;
        const held = bridge._heldTilePreview;
        const tile = held ? held.preview : Main.wm._tilePreview;
        return JSON.stringify({ kestro, shell: !!(tile && tile.visible && tile.opacity > 0) });
    },
    // The whole screen as the user sees it, into a PNG file.
    ScreenshotAsync(params, invocation) {
        const [path] = params;
        const file = Gio.File.new_for_path(path);
        const stream = file.replace(null, false, Gio.FileCreateFlags.NONE, null);
        new Shell.Screenshot().screenshot(false, stream, (shooter, result) => {
            let ok = false;
            try {
                shooter.screenshot_finish(result);
                ok = true;
            } catch (e) {
                logError(e, 'Kestro test screenshot');
            }
            stream.close(null);
            invocation.return_value(new GLib.Variant('(b)', [ok]));
        });
    },
    // Started, with the overview gone, so that new windows get the focus.
    Ready() {
        return Main !== null && !Main.layoutManager._startingUp && !Main.overview.visible;
    },
    // Kestro's button in the top bar and the rows its menu shows, as drawn: null without one.
    TopBar() {
        const button = Main.panel.statusArea['kestro'];
        if (!button)
            return 'null';
        const rows = menuItems(button).map(item => {
            if (item instanceof PopupMenu.PopupSeparatorMenuItem)
                return { separator: true };
            // The row's own label is its title; another label with text, its keys.
            const keys = item.get_children()
                .find(c => c instanceof St.Label && c !== item.label && c.text);
            const icon = item.get_children().find(c => c instanceof St.Icon);
            return {
                title: item.label ? item.label.text : '', shortcut: keys ? keys.text : '',
                sensitive: item.sensitive, icon: Boolean(icon && icon.gicon),
                // The picture is drawn once the icon holds its texture.
                drawn: Boolean(icon && icon.get_n_children() > 0),
            };
        });
        return JSON.stringify({ visible: button.visible, open: button.menu.isOpen, rows });
    },
    OpenTopBar() {
        const button = Main.panel.statusArea['kestro'];
        if (!button)
            return false;
        button.menu.open(false);
        return true;
    },
    // Chooses the row with this title as a click would, closing the menu.
    ChooseRow(title) {
        const button = Main.panel.statusArea['kestro'];
        const item = button && menuItems(button).find(i => i.label && i.label.text === title);
        if (!item)
            return false;
        item.activate(Clutter.get_current_event());
        return true;
    },
    // The display Xwayland runs on, as mutter gives it to the programs it starts.
    XDisplay() {
        return GLib.getenv('DISPLAY') || '';
    },
    // Whether the Shell holds these keys for someone: the grab a program would get is refused.
    Grabbed(accelerator) {
        const action = global.display.grab_accelerator(accelerator, Meta.KeyBindingFlags.NONE);
        if (action === Meta.KeyBindingAction.NONE)
            return true;
        global.display.ungrab_accelerator(action);
        return false;
    },
};

const exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE, testing);
exported.export(Gio.DBus.session, '/io/kestro/Shell/Testing');

// The Shell opens the overview at start; new windows get the focus only once it is gone.
let startup = 0;
let destroyed = false;
Promise.all([shellModule('main'), shellModule('popupMenu')]).then(([main, popupMenu]) => {
    if (destroyed)
        return;
    Main = main;
    PopupMenu = popupMenu;
    if (Main.layoutManager._startingUp)
        startup = Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
    else
        Main.overview.hide();
}).catch(e => logError(e, 'Kestro test methods'));

return {
    destroy() {
        destroyed = true;
        if (startup)
            Main.layoutManager.disconnect(startup);
        exported.unexport();
        keyboard.run_dispose();
        pointer.run_dispose();
    },
};
