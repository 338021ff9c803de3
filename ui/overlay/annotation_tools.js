/*
 * The annotation tools' gestures: press, move and release of a tool on the selection.
 * Uses annotation_editor.js, annotation_paint.js, bars.js, constants.js, drawing.js,
 * geometry.js, state.js, sub_toolbar.js.
 */
// The last label whose dot lies within 9 logical px of p, or null.
function hitLabelDot(p) {
    for (let i = objects.length - 1; i >= 0; --i) {
        const o = objects[i];
        if (o.type === 'label' && Math.hypot(p.x - o.x, p.y - o.y) <= L(9)) {
            return o;
        }
    }
    return null;
}

const BOX_TYPES = ['rect', 'ellipse', 'mosaicBox'];
const PATH_TYPES = ['pen', 'highlight', 'mosaicBrush'];

// A press inside the selection with a tool other than "ocr" active.
function toolPress(p) {
    const st = toolStyle();
    if (!st) {
        return;
    }
    if (tool === 'text' || tool === 'label') {
        startEditing(tool, p);
        return;
    }
    const at = { x: p.x, y: p.y };
    if (tool === 'rect' || tool === 'ellipse') {
        live = { type: tool, x: p.x, y: p.y, w: 0, h: 0, lw: STROKE[st.size], color: st.color,
                 press: at };
    } else if (tool === 'arrow') {
        live = { type: 'arrow', x1: p.x, y1: p.y, x2: p.x, y2: p.y, lw: STROKE[st.size],
                 color: st.color };
    } else if (tool === 'pen') {
        live = { type: 'pen', points: [at], lw: STROKE[st.size], color: st.color };
    } else if (tool === 'highlight') {
        live = { type: 'highlight', points: [at], lw: HIGHLIGHT[st.size], color: st.color };
    } else if (tool === 'mosaic' && st.mode === 'box') {
        live = { type: 'mosaicBox', x: p.x, y: p.y, w: 0, h: 0, press: at };
    } else if (tool === 'mosaic') {
        live = { type: 'mosaicBrush', points: [at], lw: MOSAIC[st.size] };
    } else {
        return;
    }
    drag = { kind: 'draw' };
    draw();
}

// A pointer move of a "draw" drag, with the point clamped into the selection.
function toolMove(p) {
    if (!live) {
        return;
    }
    if (BOX_TYPES.includes(live.type)) {
        Object.assign(live, norm(live.press, p));
    } else if (live.type === 'arrow') {
        live.x2 = p.x;
        live.y2 = p.y;
    } else if (PATH_TYPES.includes(live.type)) {
        // The release repeats the last move's point; a repeated point adds nothing to a path.
        const last = live.points[live.points.length - 1];
        if (!last || last.x !== p.x || last.y !== p.y) {
            live.points.push({ x: p.x, y: p.y });
        }
    }
    draw();
}

// Whether a drawn object is too small to keep: a box under 2 × 2 or an arrow shorter than 2.
function tooSmall(o) {
    if (BOX_TYPES.includes(o.type)) {
        return o.w < 2 && o.h < 2;
    }
    if (o.type === 'arrow') {
        return Math.hypot(o.x2 - o.x1, o.y2 - o.y1) < 2;
    }
    return false;
}

function toolRelease() {
    const o = live;
    live = null;
    if (!o || tooSmall(o)) {
        return;
    }
    delete o.press;
    objects.push(o);
    redoStack = [];
    rebuildAnno();
    refreshToolbar();
}

