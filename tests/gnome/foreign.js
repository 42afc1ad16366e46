// A program of the same user trying Kestro's powers on GNOME: it owns Kestro's bus name, or
// queues for it while Kestro holds it, and calls what Kestro and GNOME Shell call. Each answer
// goes to standard error as one line: "<what> ok" or "<what> <D-Bus error name>"; "owner" once
// it holds the name; "signal <name>" for any of the extension's signals that reaches it.
//   gjs foreign.js <own|queue> <window id>
const { Gio, GLib } = imports.gi;

const [mode, windowId] = ARGV;
const bus = Gio.DBus.session;

function call(destination, path, iface, method, parameters, label) {
    bus.call(destination, path, iface, method, parameters, null, Gio.DBusCallFlags.NONE, 5000,
        null, (connection, result) => {
            try {
                connection.call_finish(result);
                printerr(`${label} ok`);
            } catch (e) {
                printerr(`${label} ${Gio.DBusError.get_remote_error(e) || e.message}`);
            }
        });
}

function shell(method, parameters) {
    call('io.kestro.Shell', '/io/kestro/Shell', 'io.kestro.Shell', method, parameters, method);
}

bus.signal_subscribe(null, 'io.kestro.Shell', null, '/io/kestro/Shell', null,
    Gio.DBusSignalFlags.NONE, (connection, sender, path, iface, name) => printerr(`signal ${name}`));

Gio.bus_own_name_on_connection(bus, 'io.kestro.Kestro', Gio.BusNameOwnerFlags.NONE, () => {
    printerr('owner');
    shell('Snapshot', null);
    shell('Apply', new GLib.Variant('(s)', [JSON.stringify(
        [{ op: 'frame', id: windowId, x: 0, y: 32, width: 300, height: 300 }])]));
    shell('BindKey', new GLib.Variant('(ss)', ['foreign', '<Super>y']));
    shell('SetDragSnap', new GLib.Variant('(b)', [true]));
}, null);

// Kestro's menu, as the top bar would ask it: its rows, and a row chosen.
if (mode === 'queue') {
    call('io.kestro.Kestro', '/Menu', 'io.kestro.Menu', 'Rows', null, 'Rows');
    call('io.kestro.Kestro', '/Menu', 'io.kestro.Menu', 'Activate',
        new GLib.Variant('(s)', ['1:0']), 'Activate');
}

new GLib.MainLoop(null, false).run();
