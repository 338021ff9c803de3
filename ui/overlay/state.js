/*
 * The page's mutable state (frame, canvases, selection, drag, tool, annotations, panels) and
 * the logical/physical pixel conversions.
 * Uses constants.js, geometry.js.
 */
// ---- Page state ----

const monitor = window.__ZORVI_MONITOR__;
let W = 0;
let H = 0;
let sx = 1;
let framePixels = null;
// The frame as image data over the reply's pixels; the `frame` canvas is made from it once the
// first view is on the screen (see frameCanvas).
let frameData = null;
let frame = null;
let c = null;
let ctx = null;
let anno = null;
// Whether `anno` holds annotations the canvas must show.
let annoShown = false;
// The selection `anno` was laid out for when its pixels depend on one (a watermark), or null.
let annoRect = null;
// Counts the paints of `anno`: the view repaints the whole selection when it changed.
let annoVersion = 0;
let scratch = null;
let magc = null;

let sel = null;
// The gesture under way, or null. Its `finish` ('copy' or 'save') is a finishing key pressed
// during it, which waits for its release: it belongs to this gesture only, and goes with it
// when the gesture ends another way.
let drag = null;
let tool = null;
let objects = [];
let redoStack = [];
let live = null;
let editing = null;
let style = initialStyles();
let pixCache = null;
let busy = false;
let tbManual = null;
let ocrOpen = false;
let ocrSeq = 0;
let mode = 'shot';
let colorFmt = 'hex';
let curColor = null;
let showModes = true;
let showMag = true;

let lastMove = null;
let hintTimer = null;
let gripDrag = null;

const $ = (id) => document.getElementById(id);

function L(v) {
    return v * sx;
}

function P2L(v) {
    return v / sx;
}

// The frame pixel under the pointer of a mouse event. The engine may zoom the page by the
// monitor's physical DPI (1.0776 on a 103 DPI monitor), and its client positions are whole CSS
// pixels: times sx they miss the frame pixel by up to one. The screen position is whole screen
// pixels, which the window scale turns exactly into frame pixels; it is taken wherever it names
// the same point as the client position (it does not where the screen origin is unknown).
function toPhys(e) {
    const client = { x: e.clientX * sx, y: e.clientY * sx };
    const scale = window.devicePixelRatio || 1;
    const screen = { x: (e.screenX - window.screenX) * scale, y: (e.screenY - window.screenY) * scale };
    const near = Math.abs(screen.x - client.x) <= sx && Math.abs(screen.y - client.y) <= sx;
    const p = near ? screen : client;
    return { x: roundHalfUp(p.x), y: roundHalfUp(p.y) };
}

function inSel(p) {
    return !!sel && p.x >= sel.x && p.x <= sel.x + sel.w && p.y >= sel.y && p.y <= sel.y + sel.h;
}

function clampSel(p) {
    return { x: clamp(p.x, sel.x, sel.x + sel.w), y: clamp(p.y, sel.y, sel.y + sel.h) };
}

