// Kestro's side inside GNOME Shell. It holds no layout logic: the bridge reports windows and
// monitors to Kestro over D-Bus and carries out what Kestro asks for; the top bar shows Kestro's
// menu. Both deal with Kestro's own program alone, as the peer knows it.
const { Clutter, Gio, GLib, Meta } = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;
const Me = ExtensionUtils.getCurrentExtension();
const Bridge = Me.imports.bridge;
const Peer = Me.imports.peer;
const TopBar = Me.imports.topbar;

// Tests put a file of their own beside the extension; what ships has none. It is the body of a
// function that receives the bridge and the libraries it needs, and returns an object with
// destroy().
const TESTING_FILE = 'testing.js';

class KestroExtension {
    enable() {
        this._peer = new Peer.KestroPeer();
        this._bridge = new Bridge.KestroBridge(this._peer);
        this._testing = this._loadTesting();
        this._topBar = new TopBar.KestroTopBar(this._peer);
    }

    disable() {
        this._topBar.destroy();
        this._topBar = null;
        if (this._testing) this._testing.destroy();
        this._testing = null;
        this._bridge.destroy();
        this._bridge = null;
        this._peer.destroy();
        this._peer = null;
    }

    _loadTesting() {
        const file = Me.dir.get_child(TESTING_FILE);
        if (!file.query_exists(null)) return null;
        const [, bytes] = file.load_contents(null);
        // eslint-disable-next-line no-new-func
        const body = new Function('bridge', 'gi', new TextDecoder().decode(bytes));
        return body(this._bridge, { Clutter, Gio, GLib, Meta });
    }
}

function init() {
    return new KestroExtension();
}
