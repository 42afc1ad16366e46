// Kestro's menu in the top bar.
var KestroTopBar = class {
    destroy() {}
};
