/*
 * Drawing the frame, dimming and selection, placing the bars and labels, the cursor, the
 * magnifier and the hint pill.
 * Uses annotation_paint.js, annotation_tools.js, constants.js, geometry.js, state.js,
 * text_panel.js.
 */
// ---- Drawing ----

function draw() {
    ctx.clearRect(0, 0, W, H);
    ctx.drawImage(frame, 0, 0);
    if (!sel) {
        placeUI();
        return;
    }
    ctx.fillStyle = 'rgba(0,0,0,0.38)';
    ctx.fillRect(0, 0, W, H);
    if (sel.w > 0 && sel.h > 0) {
        ctx.drawImage(frame, sel.x, sel.y, sel.w, sel.h, sel.x, sel.y, sel.w, sel.h);
        ctx.drawImage(anno, 0, 0);
        if (live) {
            ctx.save();
            ctx.beginPath();
            ctx.rect(sel.x, sel.y, sel.w, sel.h);
            ctx.clip();
            drawObject(ctx, live);
            ctx.restore();
        }
        ctx.strokeStyle = BLUE;
        ctx.lineWidth = Math.max(1, L(1));
        ctx.strokeRect(sel.x + 0.5, sel.y + 0.5, sel.w, sel.h);
        if (!(drag && drag.kind === 'create')) {
            ctx.fillStyle = BLUE;
            ctx.strokeStyle = '#fff';
            ctx.lineWidth = L(1.5);
            for (const [, hx, hy] of handlePoints(sel)) {
                ctx.beginPath();
                ctx.arc(hx, hy, L(HANDLE_R), 0, Math.PI * 2);
                ctx.fill();
                ctx.stroke();
            }
        }
    }
    placeUI();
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
        tb.style.display = 'none';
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
        tb.style.display = 'none';
        sub.style.display = 'none';
        return;
    }
    tb.style.display = 'flex';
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

function updateMag(e) {
    const mag = $('mag');
    if (!showMag || !e || (sel && !(drag && drag.kind === 'create'))) {
        mag.style.display = 'none';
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
    m.drawImage(frame, x - half, y - half, MAG_SRC, MAG_SRC, 0, 0, S, S);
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

    const info = $('magInfo');
    info.textContent = '';
    const line = (text) => {
        const div = document.createElement('div');
        div.textContent = text;
        info.appendChild(div);
        return div;
    };
    line(t('mag.coord', { x: roundHalfUp(x / sx), y: roundHalfUp(y / sx) }));
    const colour = line(colorFmt === 'rgb' ? 'RGB ' + r + ',' + g + ',' + b : 'HEX ' + curColor.hex);
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    swatch.style.background = curColor.hex;
    colour.insertBefore(swatch, colour.firstChild);
    line(t('mag.copy'));
    line(t('mag.toggle', { fmt: colorFmt === 'hex' ? 'RGB' : 'HEX' }));

    mag.style.display = 'block';
    const pos = placeMag(e.clientX, e.clientY, mag.offsetHeight || 170, window.innerWidth,
                         window.innerHeight);
    mag.style.left = pos.left + 'px';
    mag.style.top = pos.top + 'px';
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

