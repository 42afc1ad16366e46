// Who the extension works for: one connection on the session bus, that of Kestro's own program.
// A name on the bus proves nothing (any program may take or queue for one), so the connection is
// known from what the bus daemon records of it (its process id, taken by the kernel when it
// connected) and from that process's executable. Of the connections running Kestro's program,
// the one that owns Kestro's name is the one; when it leaves the bus or lets the name go,
// everything it set up goes with it.
const { Gio, GLib } = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;
const Me = ExtensionUtils.getCurrentExtension();

var KESTRO_NAME = 'io.kestro.Kestro';
// Beside the extension: the path of Kestro's program, one a line. The package names the one it
// installs; Kestro names itself in the copy it installs for the user.
const EXECUTABLE_FILE = 'kestro-executable';
// Linux marks the executable of a process whose file was replaced since (an upgrade while it
// runs) with this.
const DELETED = ' (deleted)';

// The executables Kestro's program may be, read each time a connection is checked, so that a
// copy the user's Kestro just updated counts without a new login.
function kestroExecutables() {
    try {
        const [, bytes] = Me.dir.get_child(EXECUTABLE_FILE).load_contents(null);
        return new TextDecoder().decode(bytes).split('\n').map(l => l.trim())
            .filter(l => l.startsWith('/'));
    } catch (e) {
        log(`Kestro: no ${EXECUTABLE_FILE} beside the extension; it serves no one: ${e.message}`);
        return [];
    }
}

function executableOf(pid) {
    try {
        let path = GLib.file_read_link(`/proc/${pid}/exe`);
        if (path.endsWith(DELETED))
            path = path.slice(0, -DELETED.length);
        return path;
    } catch (e) {
        return null;
    }
}

function busCall(method, parameters, replyType, onReply) {
    Gio.DBus.session.call('org.freedesktop.DBus', '/org/freedesktop/DBus',
        'org.freedesktop.DBus', method, parameters, new GLib.VariantType(replyType),
        Gio.DBusCallFlags.NONE, -1, null, (connection, result) => {
            let reply = null;
            try {
                reply = connection.call_finish(result).deepUnpack()[0];
            } catch (e) {
                reply = null;
            }
            onReply(reply);
        });
}

var KestroPeer = class {
    constructor() {
        // The unique name of Kestro's connection, once checked.
        this._name = null;
        // The owner of Kestro's name as the bus last said.
        this._owner = null;
        this._leftId = 0;
        // Checks under way: unique name -> callbacks waiting for the answer.
        this._checks = new Map();
        this._observers = [];
        this._watch = Gio.bus_watch_name(Gio.BusType.SESSION, KESTRO_NAME,
            Gio.BusNameWatcherFlags.NONE,
            (connection, name, owner) => this._ownerIs(owner),
            () => this._ownerIs(null));
    }

    destroy() {
        Gio.bus_unwatch_name(this._watch);
        this._watch = 0;
        this._observers = [];
        this._leave();
    }

    // Kestro's connection, or null while there is none.
    get name() {
        return this._name;
    }

    // `observer(name)` is called with Kestro's connection when one is checked, and with null when
    // it goes.
    observe(observer) {
        this._observers.push(observer);
        if (this._name)
            observer(this._name);
    }

    // Runs `serve` for a call from Kestro's connection; any other caller is refused.
    admit(invocation, serve) {
        const sender = invocation.get_sender();
        if (sender && sender === this._name) {
            serve();
            return;
        }
        // The call may come before the change of the name's owner has been looked into.
        this._check(sender, ok => {
            if (ok && sender === this._name) {
                serve();
                return;
            }
            invocation.return_dbus_error('org.freedesktop.DBus.Error.AccessDenied',
                'io.kestro.Shell serves Kestro\'s own program alone');
        });
    }

    _ownerIs(owner) {
        this._owner = owner;
        if (owner === this._name)
            return;
        this._leave();
        if (owner)
            this._check(owner, () => {});
    }

    // Whether `sender` owns Kestro's name and runs Kestro's program; Kestro's connection from then
    // on when it does.
    _check(sender, done) {
        if (!sender || !sender.startsWith(':')) {
            done(false);
            return;
        }
        const waiting = this._checks.get(sender);
        if (waiting) {
            waiting.push(done);
            return;
        }
        this._checks.set(sender, [done]);
        const finish = ok => {
            const callbacks = this._checks.get(sender) || [];
            this._checks.delete(sender);
            // The name may have changed hands while the bus was asked.
            ok = ok && this._owner === sender;
            if (ok && this._watch && this._name !== sender) {
                this._leave();
                this._adopt(sender);
            }
            for (const callback of callbacks)
                callback(ok);
        };
        busCall('GetNameOwner', new GLib.Variant('(s)', [KESTRO_NAME]), '(s)', owner => {
            if (owner !== sender) {
                finish(false);
                return;
            }
            busCall('GetConnectionUnixProcessID', new GLib.Variant('(s)', [sender]), '(u)',
                pid => {
                    const executable = pid ? executableOf(pid) : null;
                    const ok = executable !== null &&
                        kestroExecutables().includes(executable);
                    if (!ok) {
                        log(`Kestro: ${sender} holds ${KESTRO_NAME} but is process ${pid} ` +
                            `(${executable}), not Kestro's program; it is not served`);
                    }
                    finish(ok);
                });
        });
    }

    _adopt(name) {
        this._name = name;
        // The connection's own end: it closed (Kestro quit or was killed).
        this._leftId = Gio.DBus.session.signal_subscribe('org.freedesktop.DBus',
            'org.freedesktop.DBus', 'NameOwnerChanged', '/org/freedesktop/DBus', name,
            Gio.DBusSignalFlags.NONE, (c, s, p, i, signal, parameters) => {
                const [, , newOwner] = parameters.deepUnpack();
                if (!newOwner)
                    this._leave();
            });
        for (const observer of this._observers)
            observer(name);
    }

    _leave() {
        if (this._leftId) {
            Gio.DBus.session.signal_unsubscribe(this._leftId);
            this._leftId = 0;
        }
        if (!this._name)
            return;
        this._name = null;
        for (const observer of this._observers)
            observer(null);
    }
};
