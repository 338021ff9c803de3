/*
 * Drawing the frame, dimming and selection, placing the bars and labels, the cursor, the
 * magnifier and the hint pill.
 * Uses annotation_paint.js, annotation_tools.js, constants.js, geometry.js, state.js,
 * text_panel.js.
 */
// ---- Drawing ----

// What the canvas last showed: whether the frame was dimmed, the rectangle that held
// everything drawn beyond the dimming, the selection, whether it showed a picture fixed to the
// frame and which paint of the annotation layer; null until the first paint and after a full
// repaint is asked for.
let painted = null;

// The rectangle r cut to the frame, or null when nothing of it is left.
function cutToFrame(r) {
    const x0 = Math.max(0, Math.floor(r.x));
    const y0 = Math.max(0, Math.floor(r.y));
    const x1 = Math.min(W, Math.ceil(r.x + r.w));
    const y1 = Math.min(H, Math.ceil(r.y + r.h));
    return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
}

function overlap(a, b) {
    const x0 = Math.max(a.x, b.x);
    const y0 = Math.max(a.y, b.y);
    const x1 = Math.min(a.x + a.w, b.x + b.w);
    const y1 = Math.min(a.y + a.h, b.y + b.h);
    return x1 > x0 && y1 > y0 ? { x: x0, y: y0, w: x1 - x0, h: y1 - y0 } : null;
}

// Everything painted for the selection s beyond the dimming (its frame pixels, annotations and
// the live object, all inside s, then the border and handles around its edges), or null.
function selExtent(s) {
    if (!s || s.w <= 0 || s.h <= 0) {
        return null;
    }
    const m = edgeMargin();
    return cutToFrame({ x: s.x - m, y: s.y - m, w: s.w + 2 * m, h: s.h + 2 * m });
}

// How far the border and handles reach from the selection's edges, with room for their
// antialiasing.
function edgeMargin() {
    return Math.ceil(L(HANDLE_R) + L(1.5) + Math.max(1, L(1))) + 2;
}

// The rectangles to repaint between two extents: one when they touch, each on its own when
// they lie apart.
function damage(before, now) {
    if (!before || !now) {
        return before ? [before] : now ? [now] : [];
    }
    const x0 = Math.min(before.x, now.x);
    const y0 = Math.min(before.y, now.y);
    const x1 = Math.max(before.x + before.w, now.x + now.w);
    const y1 = Math.max(before.y + before.h, now.y + now.h);
    const apart = before.x + before.w < now.x || now.x + now.w < before.x ||
                  before.y + before.h < now.y || now.y + now.h < before.y;
    return apart ? [before, now] : [{ x: x0, y: y0, w: x1 - x0, h: y1 - y0 }];
}

// Between two painted states whose selections show a picture fixed to the frame (the frame, or
// the same annotation layer, and no object being drawn) and overlap, the pixels that can differ
// are those near an edge of either selection and those inside only one of them: the extents'
// union less the middle both share away from every edge, as up to four bands. A rubber band
// that grows by a few pixels then repaints a thin frame rather than the whole selection. Null
// where this does not hold.
function bandsAroundShared(before, now) {
    if (!before.plain || !now.plain || before.layer !== now.layer || !before.extent ||
        !now.extent) {
        return null;
    }
    const a = before.sel;
    const b = now.sel;
    const m = edgeMargin();
    const u0x = Math.min(before.extent.x, now.extent.x);
    const u0y = Math.min(before.extent.y, now.extent.y);
    const u1x = Math.max(before.extent.x + before.extent.w, now.extent.x + now.extent.w);
    const u1y = Math.max(before.extent.y + before.extent.h, now.extent.y + now.extent.h);
    const c0x = Math.max(Math.max(a.x, b.x) + m, u0x);
    const c0y = Math.max(Math.max(a.y, b.y) + m, u0y);
    const c1x = Math.min(Math.min(a.x + a.w, b.x + b.w) - m, u1x);
    const c1y = Math.min(Math.min(a.y + a.h, b.y + b.h) - m, u1y);
    if (c1x <= c0x || c1y <= c0y) {
        return null;
    }
    return [
        { x: u0x, y: u0y, w: u1x - u0x, h: c0y - u0y },
        { x: u0x, y: c1y, w: u1x - u0x, h: u1y - c1y },
        { x: u0x, y: c0y, w: c0x - u0x, h: c1y - c0y },
        { x: c1x, y: c0y, w: u1x - c1x, h: c1y - c0y },
    ].filter((r) => r.w > 0 && r.h > 0);
}

// The frame canvas, made on first use: the view's first paint puts the frame's pixels straight
// into the visible canvas (they are all it shows before a selection), which spares the first
// show a second pass over every pixel; later paints draw from this canvas. Null after a reset.
function frameCanvas() {
    if (!frame && frameData) {
        frame = document.createElement('canvas');
        frame.width = W;
        frame.height = H;
        frame.getContext('2d').putImageData(frameData, 0, 0);
    }
    return frame;
}

// The one way the canvas is painted: the whole scene as it is now, within the frame-pixel
// rectangle r only. Each pixel of r is painted from nothing, so a repaint of part of the canvas
// leaves the pixels a repaint of all of it would.
function paintRect(g, r) {
    const frame = frameCanvas();
    g.save();
    g.beginPath();
    g.rect(r.x, r.y, r.w, r.h);
    g.clip();
    g.clearRect(r.x, r.y, r.w, r.h);
    g.drawImage(frame, r.x, r.y, r.w, r.h, r.x, r.y, r.w, r.h);
    if (sel) {
        g.fillStyle = 'rgba(0,0,0,0.38)';
        g.fillRect(r.x, r.y, r.w, r.h);
    }
    if (sel && sel.w > 0 && sel.h > 0) {
        const inner = overlap(r, sel);
        if (inner) {
            g.drawImage(frame, inner.x, inner.y, inner.w, inner.h, inner.x, inner.y, inner.w,
                        inner.h);
            if (annoShown) {
                g.drawImage(anno, inner.x, inner.y, inner.w, inner.h, inner.x, inner.y, inner.w,
                            inner.h);
            }
        }
        if (live) {
            g.save();
            g.beginPath();
            g.rect(sel.x, sel.y, sel.w, sel.h);
            g.clip();
            drawObject(g, live);
            g.restore();
        }
        g.strokeStyle = BLUE;
        g.lineWidth = Math.max(1, L(1));
        g.strokeRect(sel.x + 0.5, sel.y + 0.5, sel.w, sel.h);
        if (!(drag && drag.kind === 'create')) {
            g.fillStyle = BLUE;
            g.strokeStyle = '#fff';
            g.lineWidth = L(1.5);
            for (const [, hx, hy] of handlePoints(sel)) {
                g.beginPath();
                g.arc(hx, hy, L(HANDLE_R), 0, Math.PI * 2);
                g.fill();
                g.stroke();
            }
        }
    }
    g.restore();
}

// Brings the canvas to the current state, repainting only what can differ from what it showed:
// everything once the dimming comes or goes, else the old and the new selection's extents. The
// size label, bars, magnifier and hint are elements of their own and only move.
function draw() {
    const now = {
        dimmed: !!sel,
        extent: selExtent(sel),
        sel: sel ? { x: sel.x, y: sel.y, w: sel.w, h: sel.h } : null,
        plain: !live && !(annoShown && annoRect),
        layer: annoShown ? annoVersion : 0,
    };
    const before = painted;
    painted = now;
    if (!before || before.dimmed !== now.dimmed) {
        if (!frame && !sel) {
            ctx.putImageData(frameData, 0, 0);
        } else {
            paintRect(ctx, { x: 0, y: 0, w: W, h: H });
        }
    } else {
        for (const r of bandsAroundShared(before, now) || damage(before.extent, now.extent)) {
            paintRect(ctx, r);
        }
    }
    placeUI();
    trace('page_draw_end');
}

// The whole canvas painted again.
function drawAll() {
    painted = null;
    draw();
}

function placeUI() {
    const vw = window.innerWidth;
    const vh = window.innerHeight;
    $('modes').style.display = showModes && !sel ? 'flex' : 'none';
    const size = $('size');
    const tb = $('tb');
    const sub = $('sub');
    if (!sel || sel.w === 0 || sel.h === 0) {
        size.style.display = 'none';
        setShown(tb, false);
        sub.style.display = 'none';
        return;
    }
    const l = { x: P2L(sel.x), y: P2L(sel.y), w: P2L(sel.w), h: P2L(sel.h) };
    size.textContent = sel.w + ' * ' + sel.h;
    size.style.display = 'block';
    const sp = placeSizeLabel(l, size.offsetWidth, vw);
    size.style.left = sp.left + 'px';
    size.style.top = sp.top + 'px';
    if (drag && drag.kind === 'create') {
        setShown(tb, false);
        sub.style.display = 'none';
        return;
    }
    setShown(tb, true);
    const tw = tb.offsetWidth;
    const th = tb.offsetHeight;
    const tp = placeToolbar(l, tw, th, vw, vh, tbManual);
    tb.style.left = tp.left + 'px';
    tb.style.top = tp.top + 'px';
    // The sub-toolbar is shown whenever the active tool has filled it.
    if (sub.childElementCount > 0) {
        sub.style.display = 'flex';
        const button = tb.querySelector('button.active');
        const bc = button ? tp.left + button.offsetLeft + button.offsetWidth / 2 : tp.left + tw / 2;
        const p = placeSub(bc, sub.offsetWidth, sub.offsetHeight, tp.top, th, vw, vh);
        sub.style.left = p.left + 'px';
        sub.style.top = p.top + 'px';
        sub.classList.toggle('up', p.up);
        sub.style.setProperty('--arrow', p.arrow + 'px');
    } else {
        sub.style.display = 'none';
    }
    if (ocrOpen) {
        placeOcr();
    }
}

function cursorAt(p) {
    if (!sel) {
        return 'crosshair';
    }
    const handle = hitHandle(sel, p, L(HANDLE_HIT));
    if (handle) {
        return CURSORS[handle];
    }
    if (hitLabelDot(p)) {
        return 'pointer';
    }
    if (inSel(p)) {
        if (!tool) {
            return 'move';
        }
        return tool === 'text' || tool === 'label' ? 'text' : 'crosshair';
    }
    return 'crosshair';
}

function updateCursor() {
    if (!lastMove) {
        return;
    }
    c.style.cursor = cursorAt(toPhys(lastMove));
}

// ---- Magnifier ----

// The magnifier's info lines, made at its first showing: each move then changes their texts,
// which costs the engine less than new elements would.
let magLines = null;
// The magnifier's height once laid out: it holds one line of text a row, whatever they say.
let magHeight = 0;

function magInfoLines() {
    if (!magLines) {
        const info = $('magInfo');
        info.textContent = '';
        const line = () => info.appendChild(document.createElement('div'));
        const coord = line();
        const colour = line();
        const swatch = document.createElement('span');
        swatch.className = 'swatch';
        const colourText = document.createTextNode('');
        colour.append(swatch, colourText);
        magLines = { coord: coord, swatch: swatch, colour: colourText, copy: line(),
                     toggle: line() };
    }
    return magLines;
}

function setText(node, text) {
    if (node.textContent !== text) {
        node.textContent = text;
    }
}

// Hidden and shown without leaving the layout: taking a floating element out of the layout
// and back has the engine repaint the whole window, where hiding it repaints only its place.
function setShown(el, shown) {
    el.style.visibility = shown ? 'visible' : 'hidden';
}

function updateMag(e) {
    const mag = $('mag');
    if (!showMag || !e || (sel && !(drag && drag.kind === 'create'))) {
        setShown(mag, false);
        return;
    }
    const p = toPhys(e);
    const x = clamp(p.x, 0, W - 1);
    const y = clamp(p.y, 0, H - 1);
    const S = magc.width;
    const cell = S / MAG_SRC;
    const half = (MAG_SRC - 1) / 2;
    const m = magc.getContext('2d');
    m.imageSmoothingEnabled = false;
    m.fillStyle = '#1c1c20';
    m.fillRect(0, 0, S, S);
    m.drawImage(frameCanvas(), x - half, y - half, MAG_SRC, MAG_SRC, 0, 0, S, S);
    m.fillStyle = 'rgba(51,112,255,.35)';
    m.fillRect(half * cell, 0, cell, S);
    m.fillRect(0, half * cell, S, cell);
    m.strokeStyle = BLUE;
    m.lineWidth = Math.max(1, sx);
    m.strokeRect(half * cell + 0.5, half * cell + 0.5, cell - 1, cell - 1);

    const i = (y * W + x) * 4;
    const r = framePixels[i];
    const g = framePixels[i + 1];
    const b = framePixels[i + 2];
    curColor = colorForms(r, g, b);

    const lines = magInfoLines();
    setText(lines.coord, t('mag.coord', { x: roundHalfUp(x / sx), y: roundHalfUp(y / sx) }));
    setText(lines.colour, colorFmt === 'rgb' ? 'RGB ' + r + ',' + g + ',' + b : 'HEX ' + curColor.hex);
    lines.swatch.style.background = curColor.hex;
    setText(lines.copy, t('mag.copy'));
    setText(lines.toggle, t('mag.toggle', { fmt: colorFmt === 'hex' ? 'RGB' : 'HEX' }));

    setShown(mag, true);
    if (!magHeight) {
        magHeight = mag.offsetHeight;
    }
    const pos = placeMag(e.clientX, e.clientY, magHeight || 170, window.innerWidth,
                         window.innerHeight);
    mag.style.left = pos.left + 'px';
    mag.style.top = pos.top + 'px';
    trace('page_mag_end');
}

async function copyColor() {
    if (!curColor) {
        return;
    }
    const text = colorFmt === 'hex' ? curColor.hex : curColor.rgb;
    try {
        await host.invoke('set_clipboard_text', { text: text });
        showHint(t('copied', { t: text }), 2000);
    } catch (e) {
        showHint(t('copyFailed', { e: String(e) }), 2000);
    }
}

// ---- Hint pill ----

function showHint(text, ms) {
    const duration = ms === undefined ? 2000 : ms;
    const hint = $('hint');
    hint.textContent = text;
    hint.classList.add('show');
    clearTimeout(hintTimer);
    hintTimer = null;
    if (duration !== 0) {
        hintTimer = setTimeout(() => {
            hintTimer = null;
            hint.classList.remove('show');
        }, duration);
    }
}

