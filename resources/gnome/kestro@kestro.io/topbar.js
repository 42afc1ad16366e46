'use strict';

// Kestro's menu in the top bar: GNOME Shell has no tray, so the button stands in for Kestro's
// tray icon. It is there while Kestro runs (its connection, checked as the bridge's is, is on the
// session bus) and shows the rows Kestro publishes on its object /Menu; choosing a row asks
// Kestro to do it. Rows and calls go to and come from that connection alone, never to whoever
// holds Kestro's name. Every decision stays in Kestro: this file only draws what it is given.

const { Clutter, Gio, GLib, GObject, St } = imports.gi;
const Main = imports.ui.main;
const PanelMenu = imports.ui.panelMenu;
const PopupMenu = imports.ui.popupMenu;
const ExtensionUtils = imports.misc.extensionUtils;
const Me = ExtensionUtils.getCurrentExtension();

const MENU_PATH = '/Menu';
const MENU_INTERFACE = 'io.kestro.Menu';
const STATUS_AREA_ROLE = 'kestro';

function callKestro(kestro, method, parameters, replyType, onReply) {
    Gio.DBus.session.call(kestro, MENU_PATH, MENU_INTERFACE, method, parameters,
        new GLib.VariantType(replyType), Gio.DBusCallFlags.NONE, -1, null,
        (connection, result) => {
            let reply;
            try {
                reply = connection.call_finish(result).deepUnpack();
            } catch (e) {
                // Kestro quit while asked: the peer's watch takes the button away.
                log(`Kestro: ${method} on its menu failed: ${e.message}`);
                return;
            }
            if (onReply)
                onReply(...reply);
        });
}

// A picture Kestro drew, as PNG. A template one is drawn white and takes the colour of the text
// beside it, so it follows the Shell's theme (a dark menu or a light one) and the highlighted row.
function pictureActor(picture, textActor, gicons) {
    // The same picture keeps its icon object from one set of rows to the next, so the Shell
    // draws it from its cache instead of loading it again while the menu is open.
    let gicon = gicons.get(picture.png);
    if (!gicon) {
        gicon = Gio.BytesIcon.new(new GLib.Bytes(GLib.base64_decode(picture.png)));
        gicons.set(picture.png, gicon);
    }
    const icon = new St.Icon({
        gicon,
        icon_size: Math.ceil(Math.max(picture.width, picture.height)),
        y_align: Clutter.ActorAlign.CENTER,
    });
    if (picture.template) {
        const effect = new Clutter.ColorizeEffect();
        icon.add_effect(effect);
        const follow = () => {
            effect.tint = textActor.get_theme_node().get_foreground_color();
        };
        textActor.connect('style-changed', follow);
    }
    return icon;
}

const KestroMenuRow = GObject.registerClass(
class KestroMenuRow extends PopupMenu.PopupBaseMenuItem {
    _init(row, iconWidth, gicons) {
        super._init();
        this._row = row;
        this.label = new St.Label({ text: row.title, y_align: Clutter.ActorAlign.CENTER, x_expand: true });
        // Every row keeps the same room for a picture, so the titles line up.
        if (row.icon) {
            this.add_child(pictureActor(row.icon, this.label, gicons));
        } else if (iconWidth > 0) {
            this.add_child(new St.Widget({ width: iconWidth }));
        }
        this.add_child(this.label);
        this.label_actor = this.label;
        if (row.shortcut) {
            this._shortcut = new St.Label({
                text: row.shortcut,
                style_class: 'popup-inactive-menu-item',
                x_align: Clutter.ActorAlign.END,
                y_align: Clutter.ActorAlign.CENTER,
            });
            this._shortcut.set_style('margin-left: 2em;');
            this.add_child(this._shortcut);
        }
        if (!row.enabled)
            this.setSensitive(false);
    }

    get rowId() {
        return this._row.id;
    }

    get command() {
        return this._row.command || null;
    }
});

const KestroButton = GObject.registerClass(
class KestroButton extends PanelMenu.Button {
    // `kestro`: the unique name of Kestro's connection.
    _init(kestro) {
        super._init(0.5, 'Kestro', false);
        this._kestro = kestro;
        this.accessible_name = 'Kestro';
        this.add_style_class_name('kestro-button');
        // The icon installed with Kestro; in a build tree, the same picture from this folder.
        this.add_child(new St.Icon({
            gicon: new Gio.ThemedIcon({ name: 'kestro-tray-symbolic' }),
            fallback_gicon: Gio.icon_new_for_string(`${Me.path}/icons/kestro-tray-symbolic.svg`),
            style_class: 'system-status-icon',
        }));
        // Kestro's menu is long: on a short screen its rows scroll inside the menu instead of
        // running off the bottom. The section is the menu's own, so a chosen row closes it.
        this._section = new PopupMenu.PopupMenuSection();
        this.menu.addMenuItem(this._section);
        this.menu.box.remove_child(this._section.actor);
        const scroll = new St.ScrollView({
            hscrollbar_policy: St.PolicyType.NEVER,
            vscrollbar_policy: St.PolicyType.AUTOMATIC,
            overlay_scrollbars: true,
            y_expand: true,
        });
        // GNOME 46 has only the child property; before, the scroll view learns of its child
        // only through add_actor.
        if (scroll.add_actor)
            scroll.add_actor(this._section.actor);
        else
            scroll.child = this._section.actor;
        this.menu.box.add_child(scroll);
        this._serial = 0;
        this._rows = [];
        this._gicons = new Map();
        // Replies can come after the button has gone with Kestro.
        this._gone = false;
        this.connect('destroy', () => {
            this._gone = true;
        });
        this.menu.connect('open-state-changed', (menu, open) => {
            if (open)
                callKestro(this._kestro, 'AboutToShow', null, '(t)', serial => this._update(serial));
        });
    }

    // Kestro's rows have this serial now: fetch them unless they are shown already.
    _update(serial) {
        if (this._gone || serial === this._serial)
            return;
        callKestro(this._kestro, 'Rows', null, '(s)', text => this._show(text));
    }

    _show(text) {
        if (this._gone)
            return;
        let doc;
        try {
            doc = JSON.parse(text);
        } catch (e) {
            log(`Kestro: unreadable menu: ${e.message}`);
            return;
        }
        if (doc.serial === this._serial)
            return;
        this._serial = doc.serial;
        this._rows = doc.rows;
        // Only the pictures these rows show are kept.
        const shown = new Set(doc.rows.filter(r => r.icon).map(r => r.icon.png));
        for (const png of [...this._gicons.keys()]) {
            if (!shown.has(png))
                this._gicons.delete(png);
        }
        this._section.removeAll();
        const iconWidth = Math.max(0, ...doc.rows.map(r => r.icon ? Math.max(r.icon.width, r.icon.height) : 0));
        for (const row of doc.rows) {
            if (row.separator) {
                this._section.addMenuItem(new PopupMenu.PopupSeparatorMenuItem());
                continue;
            }
            const item = new KestroMenuRow(row, Math.ceil(iconWidth), this._gicons);
            item.connect('activate', () => callKestro(this._kestro, 'Activate', new GLib.Variant('(s)', [row.id]), '(b)', null));
            this._section.addMenuItem(item);
        }
    }

    // The rows shown, for whoever looks from inside the Shell (the tests).
    get rows() {
        return this._rows;
    }
});

// Shows the button while Kestro runs and takes it away when Kestro quits.
var KestroTopBar = class {
    constructor(peer) {
        this._button = null;
        this._changed = 0;
        this._peer = peer;
        this._peer.observe(name => {
            this._vanished();
            if (name)
                this._appeared(name);
        });
    }

    get button() {
        return this._button;
    }

    _appeared(kestro) {
        this._button = new KestroButton(kestro);
        Main.panel.addToStatusArea(STATUS_AREA_ROLE, this._button);
        this._changed = Gio.DBus.session.signal_subscribe(kestro, MENU_INTERFACE, 'Changed',
            MENU_PATH, null, Gio.DBusSignalFlags.NONE,
            (connection, sender, path, iface, signal, parameters) => {
                if (this._button)
                    this._button._update(parameters.deepUnpack()[0]);
            });
        this._button._update(-1);
    }

    _vanished() {
        if (this._changed) {
            Gio.DBus.session.signal_unsubscribe(this._changed);
            this._changed = 0;
        }
        if (this._button) {
            this._button.destroy();
            this._button = null;
        }
    }

    destroy() {
        this._vanished();
    }
};
