/*
 * Pure helpers with no page state: rounding, selection geometry and its handles, the placement
 * rules of the size label, toolbars, sub-toolbar and magnifier, colour forms, frame decoding
 * and the finishing headers.
 * Uses constants.js.
 */
// ---- Pure helpers (no page state) ----

function roundHalfUp(v) {
    return Math.floor(v + 0.5);
}

// The lower bound wins when the range is empty.
function clamp(v, lo, hi) {
    return Math.max(lo, Math.min(v, hi));
}

function norm(a, b) {
    return {
        x: Math.min(a.x, b.x),
        y: Math.min(a.y, b.y),
        w: Math.abs(a.x - b.x),
        h: Math.abs(a.y - b.y),
    };
}

function handlePoints(s) {
    return [
        ['nw', s.x, s.y],
        ['n', s.x + s.w / 2, s.y],
        ['ne', s.x + s.w, s.y],
        ['e', s.x + s.w, s.y + s.h / 2],
        ['se', s.x + s.w, s.y + s.h],
        ['s', s.x + s.w / 2, s.y + s.h],
        ['sw', s.x, s.y + s.h],
        ['w', s.x, s.y + s.h / 2],
    ];
}

// The first handle in handle order within reach of p, or null.
function hitHandle(s, p, reach) {
    for (const [id, hx, hy] of handlePoints(s)) {
        if (Math.hypot(p.x - hx, p.y - hy) <= reach) {
            return id;
        }
    }
    return null;
}

// The selection while a handle of `start` is dragged to p, in a W × H frame. An edge dragged past
// the opposite one flips the selection, and the same handle keeps moving the same start edge.
function resizeSel(start, handle, p, fw, fh) {
    let x1 = start.x;
    let y1 = start.y;
    let x2 = start.x + start.w;
    let y2 = start.y + start.h;
    const px = clamp(p.x, 0, fw);
    const py = clamp(p.y, 0, fh);
    if (handle.includes('w')) {
        x1 = px;
    }
    if (handle.includes('e')) {
        x2 = px;
    }
    if (handle.includes('n')) {
        y1 = py;
    }
    if (handle.includes('s')) {
        y2 = py;
    }
    return norm({ x: x1, y: y1 }, { x: x2, y: y2 });
}

// The selection s moved so that its top-left corner sits at p minus the press offset, kept
// inside the W × H frame.
function moveSel(s, p, dx, dy, fw, fh) {
    return {
        x: clamp(p.x - dx, 0, fw - s.w),
        y: clamp(p.y - dy, 0, fh - s.h),
        w: s.w,
        h: s.h,
    };
}

// Size label position for the logical selection l, label width lw, window width vw.
function placeSizeLabel(l, labelW, vw) {
    const left = clamp(l.x, 4, vw - labelW - 4);
    const top = l.y - 26 < 4 ? l.y + 4 : l.y - 26;
    return { left: left, top: top };
}

// Toolbar position for the logical selection l: below it, else above it, else inside it above
// its bottom edge; a manual position replaces that. Either way it stays 4 px inside the window.
function placeToolbar(l, tw, th, vw, vh, manual) {
    let left;
    let top;
    if (manual) {
        left = manual.left;
        top = manual.top;
    } else {
        left = l.x + l.w / 2 - tw / 2;
        top = l.y + l.h + 8;
        if (top + th > vh - 4) {
            top = l.y - 8 - th;
            if (top < 4) {
                top = l.y + l.h - 8 - th;
            }
        }
    }
    return {
        left: clamp(left, 4, vw - tw - 4),
        top: clamp(top, 4, vh - th - 4),
    };
}

// Sub-toolbar under the toolbar (or above it, "up", when there is no room below), centred on
// the active tool's button centre bc.
function placeSub(bc, sw, sh, tbTop, th, vw, vh) {
    const left = clamp(bc - sw / 2, 4, vw - sw - 4);
    let top = tbTop + th + 10;
    let up = false;
    if (top + sh > vh - 4) {
        top = tbTop - 10 - sh;
        up = true;
    }
    return { left: left, top: top, up: up, arrow: bc - left };
}

// Magnifier position next to the pointer (cx, cy), of rendered height mh.
function placeMag(cx, cy, mh, vw, vh) {
    let left = cx + 16;
    let top = cy + 16;
    if (left + MAG_W > vw - 4) {
        left = cx - 16 - MAG_W;
    }
    if (top + mh > vh - 4) {
        top = cy - 16 - mh;
    }
    return { left: Math.max(4, left), top: Math.max(4, top) };
}

function hex2(v) {
    return (v < 16 ? '0' : '') + v.toString(16).toUpperCase();
}

function colorForms(r, g, b) {
    return {
        hex: '#' + hex2(r) + hex2(g) + hex2(b),
        rgb: 'rgb(' + r + ', ' + g + ', ' + b + ')',
    };
}

// The frame reply: width and height as little-endian u32, then width × height RGBA pixels.
// Null when the bytes do not hold that.
function decodeFrame(buffer) {
    if (!buffer || buffer.byteLength < 8) {
        return null;
    }
    const head = new DataView(buffer, 0, 8);
    const w = head.getUint32(0, true);
    const h = head.getUint32(4, true);
    if (w === 0 || h === 0 || buffer.byteLength < 8 + w * h * 4) {
        return null;
    }
    return { w: w, h: h, pixels: new Uint8ClampedArray(buffer, 8, w * h * 4) };
}

// The request headers of a finish: whole numbers as plain decimal text.
function finishHeaders(action, mon, s) {
    return {
        'x-action': action,
        'x-monitor': String(mon),
        'x-x': String(s.x),
        'x-y': String(s.y),
        'x-w': String(s.w),
        'x-h': String(s.h),
    };
}

