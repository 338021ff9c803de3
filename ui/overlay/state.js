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
let frame = null;
let c = null;
let ctx = null;
let anno = null;
// Whether `anno` holds annotations the canvas must show.
let annoShown = false;
// The selection `anno` was last painted for, or null.
let annoRect = null;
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

function toPhys(e) {
    return { x: roundHalfUp(e.clientX * sx), y: roundHalfUp(e.clientY * sx) };
}

function inSel(p) {
    return !!sel && p.x >= sel.x && p.x <= sel.x + sel.w && p.y >= sel.y && p.y <= sel.y + sel.h;
}

function clampSel(p) {
    return { x: clamp(p.x, sel.x, sel.x + sel.w), y: clamp(p.y, sel.y, sel.y + sel.h) };
}

