'use strict';

const ExtensionUtils = imports.misc.extensionUtils;
const Me = ExtensionUtils.getCurrentExtension();
const TopBar = Me.imports.topbar;

class KestroExtension {
    enable() {
        this._topBar = new TopBar.KestroTopBar();
    }

    disable() {
        this._topBar.destroy();
        this._topBar = null;
    }
}

function init() {
    return new KestroExtension();
}
