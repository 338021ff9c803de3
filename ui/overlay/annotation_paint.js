/*
 * Painting the annotations: the annotation layer, strokes, arrows, mosaic, text, labels and
 * the watermark.
 * Uses geometry.js, state.js.
 */
// The frame under the selection with the annotations over it, on a canvas in frame pixels. The
// frame is part of the layer so that the highlighter multiplies with it.
function paintAnnotations(g) {
    g.save();
    g.beginPath();
    g.rect(sel.x, sel.y, sel.w, sel.h);
    g.clip();
    g.drawImage(frameCanvas(), sel.x, sel.y, sel.w, sel.h, sel.x, sel.y, sel.w, sel.h);
    for (const o of objects) {
        drawObject(g, o);
    }
    g.restore();
}

// The annotation layer holds the whole frame with every committed annotation over it, and the
// view shows it through the selection: inside the selection that gives the pixels of the frame
// and annotations clipped to it, and a selection moved or resized over fixed annotations only
// moves the window the layer is seen through. The layer is made when the first annotation
// needs it; without annotations it would hold only the frame, which the canvas draws anyway.
function rebuildAnno() {
    annoShown = !!sel && objects.length > 0;
    annoRect = null;
    if (!annoShown) {
        return;
    }
    if (!anno) {
        anno = document.createElement('canvas');
        anno.width = W;
        anno.height = H;
    }
    annoVersion += 1;
    const a = anno.getContext('2d');
    a.drawImage(frameCanvas(), 0, 0);
    for (const o of objects) {
        drawObject(a, o);
    }
    // A watermark is tiled over the selection it is drawn for.
    if (objects.some((o) => o.type === 'wm')) {
        annoRect = { x: sel.x, y: sel.y, w: sel.w, h: sel.h };
    }
}

// The selection has moved or changed its size while the annotations stayed: the layer is
// painted again only when its pixels depend on the selection (a watermark is laid out over it).
function annoFollowSelection() {
    const shown = !!sel && objects.length > 0;
    if (!shown || !anno || annoRect) {
        rebuildAnno();
        return;
    }
    annoShown = true;
}

let fontFamily = null;

function canvasFont(px) {
    if (fontFamily === null) {
        fontFamily = getComputedStyle(document.body).fontFamily;
    }
    return px + 'px ' + fontFamily;
}

// Smoothed path through the points: quadratic curves through the midpoints, a dot for one point.
function strokePath(g, points) {
    if (!points || points.length === 0) {
        return;
    }
    g.beginPath();
    g.moveTo(points[0].x, points[0].y);
    if (points.length === 1) {
        g.lineTo(points[0].x + 0.01, points[0].y);
    }
    for (let i = 1; i < points.length - 1; ++i) {
        const a = points[i];
        const b = points[i + 1];
        g.quadraticCurveTo(a.x, a.y, (a.x + b.x) / 2, (a.y + b.y) / 2);
    }
    if (points.length >= 2) {
        const last = points[points.length - 1];
        g.lineTo(last.x, last.y);
    }
    g.stroke();
}

function roundRect(g, x, y, w, h, r) {
    g.moveTo(x + r, y);
    g.arcTo(x + w, y, x + w, y + h, r);
    g.arcTo(x + w, y + h, x, y + h, r);
    g.arcTo(x, y + h, x, y, r);
    g.arcTo(x, y, x + w, y, r);
    g.closePath();
}

function mosaicBlock() {
    return Math.max(4, roundHalfUp(L(8)));
}

// The frame shrunk to one pixel per block, each the mean of the frame pixels its block covers.
// The engine's own smoothing samples only a few pixels near each block's centre when shrinking
// by 8 or more, so the mean is taken here.
function blockMeans(block) {
    const sw = Math.ceil(W / block);
    const sh = Math.ceil(H / block);
    const out = new ImageData(sw, sh);
    const acc = new Float64Array(sw * 4);
    for (let by = 0; by < sh; ++by) {
        acc.fill(0);
        const y0 = by * block;
        const y1 = Math.min(y0 + block, H);
        for (let y = y0; y < y1; ++y) {
            let i = y * W * 4;
            for (let bx = 0; bx < sw; ++bx) {
                const x1 = Math.min((bx + 1) * block, W);
                const k = bx * 4;
                for (let x = bx * block; x < x1; ++x, i += 4) {
                    acc[k] += framePixels[i];
                    acc[k + 1] += framePixels[i + 1];
                    acc[k + 2] += framePixels[i + 2];
                    acc[k + 3] += framePixels[i + 3];
                }
            }
        }
        for (let bx = 0; bx < sw; ++bx) {
            const count = (y1 - y0) * (Math.min((bx + 1) * block, W) - bx * block);
            const o = (by * sw + bx) * 4;
            for (let ch = 0; ch < 4; ++ch) {
                out.data[o + ch] = roundHalfUp(acc[bx * 4 + ch] / count);
            }
        }
    }
    return out;
}

// The whole frame in flat blocks whose grid starts at the frame's top-left corner; made once.
function pixelated() {
    if (pixCache) {
        return pixCache;
    }
    const block = mosaicBlock();
    const means = blockMeans(block);
    const small = document.createElement('canvas');
    small.width = means.width;
    small.height = means.height;
    small.getContext('2d').putImageData(means, 0, 0);
    const big = document.createElement('canvas');
    big.width = W;
    big.height = H;
    const b = big.getContext('2d');
    b.imageSmoothingEnabled = false;
    b.drawImage(small, 0, 0, small.width * block, small.height * block);
    pixCache = big;
    return pixCache;
}

// The label's text box for the record o: {bx, by, bw, bh, pad, f}.
function labelBox(g, o) {
    const f = L(o.fs);
    const pad = L(6);
    const gap = L(10);
    const lines = o.text.split('\n');
    g.font = canvasFont(f);
    let tw = 0;
    for (const line of lines) {
        tw = Math.max(tw, g.measureText(line).width);
    }
    const bw = tw + 2 * pad;
    const bh = lines.length * f * 1.3 + 2 * pad - 0.3 * f;
    const bx = o.flip ? o.x - gap - bw : o.x + gap;
    return { bx: bx, by: o.y - bh / 2, bw: bw, bh: bh, pad: pad, f: f, gap: gap, lines: lines };
}

function drawArrow(g, o) {
    const width = L(o.lw);
    const len = Math.hypot(o.x2 - o.x1, o.y2 - o.y1);
    if (len < 1) {
        return;
    }
    const a = Math.atan2(o.y2 - o.y1, o.x2 - o.x1);
    const head = Math.max(L(10), 3.2 * width);
    g.lineWidth = width;
    g.strokeStyle = o.color;
    g.fillStyle = o.color;
    g.beginPath();
    g.moveTo(o.x1, o.y1);
    g.lineTo(o.x2 - 0.7 * head * Math.cos(a), o.y2 - 0.7 * head * Math.sin(a));
    g.stroke();
    g.beginPath();
    g.moveTo(o.x2, o.y2);
    g.lineTo(o.x2 - head * Math.cos(a - 0.45), o.y2 - head * Math.sin(a - 0.45));
    g.lineTo(o.x2 - head * Math.cos(a + 0.45), o.y2 - head * Math.sin(a + 0.45));
    g.closePath();
    g.fill();
}

function drawMosaicBrush(g, o) {
    if (!scratch) {
        scratch = document.createElement('canvas');
        scratch.width = W;
        scratch.height = H;
    }
    const s = scratch.getContext('2d');
    s.save();
    s.clearRect(0, 0, W, H);
    s.lineCap = 'round';
    s.lineJoin = 'round';
    s.strokeStyle = '#000';
    s.lineWidth = L(o.lw);
    strokePath(s, o.points);
    s.globalCompositeOperation = 'source-in';
    s.drawImage(pixelated(), 0, 0);
    s.restore();
    g.drawImage(scratch, 0, 0);
}

function drawText(g, o) {
    const f = L(o.fs);
    g.font = canvasFont(f);
    g.fillStyle = o.color;
    g.textBaseline = 'top';
    o.text.split('\n').forEach((line, i) => g.fillText(line, o.x, o.y + i * f * 1.3));
}

function drawLabel(g, o) {
    const b = labelBox(g, o);
    g.lineWidth = L(1.5);
    g.strokeStyle = o.color;
    g.beginPath();
    g.moveTo(o.x, o.y);
    g.lineTo(o.flip ? o.x - b.gap : o.x + b.gap, o.y);
    g.stroke();
    g.beginPath();
    roundRect(g, b.bx, b.by, b.bw, b.bh, L(4));
    g.fillStyle = 'rgba(255,255,255,.96)';
    g.fill();
    g.stroke();
    g.fillStyle = '#1f2329';
    g.textBaseline = 'top';
    b.lines.forEach((line, i) => g.fillText(line, b.bx + b.pad, b.by + b.pad + i * b.f * 1.3));
    g.beginPath();
    g.arc(o.x, o.y, L(5), 0, Math.PI * 2);
    g.fillStyle = o.color;
    g.fill();
    g.strokeStyle = '#fff';
    g.stroke();
}

// The watermark tiled over the current selection, rows rising to the right.
function drawWatermark(g, o) {
    if (!o.text || !sel) {
        return;
    }
    g.beginPath();
    g.rect(sel.x, sel.y, sel.w, sel.h);
    g.clip();
    g.font = canvasFont(L(16));
    g.fillStyle = o.color;
    g.globalAlpha = o.opacity;
    g.textBaseline = 'middle';
    g.textAlign = 'left';
    const stepX = g.measureText(o.text).width + L(60);
    const stepY = L(90);
    g.translate(sel.x + sel.w / 2, sel.y + sel.h / 2);
    g.rotate(-Math.PI / 6);
    const span = Math.hypot(sel.w, sel.h);
    let row = 0;
    for (let y = -span; y <= span; y += stepY, ++row) {
        for (let x = -span - (row % 2) * stepX / 2; x <= span; x += stepX) {
            g.fillText(o.text, x, y);
        }
    }
}

function drawObject(g, o) {
    g.save();
    g.lineCap = 'round';
    g.lineJoin = 'round';
    if (o.type === 'rect') {
        g.strokeStyle = o.color;
        g.lineWidth = L(o.lw);
        g.strokeRect(o.x, o.y, o.w, o.h);
    } else if (o.type === 'ellipse') {
        g.strokeStyle = o.color;
        g.lineWidth = L(o.lw);
        g.beginPath();
        g.ellipse(o.x + o.w / 2, o.y + o.h / 2, Math.max(0.5, o.w / 2), Math.max(0.5, o.h / 2), 0,
                  0, Math.PI * 2);
        g.stroke();
    } else if (o.type === 'arrow') {
        drawArrow(g, o);
    } else if (o.type === 'pen' || o.type === 'highlight') {
        g.strokeStyle = o.color;
        g.lineWidth = L(o.lw);
        if (o.type === 'highlight') {
            g.lineCap = 'butt';
            g.globalAlpha = 0.9;
            g.globalCompositeOperation = 'multiply';
        }
        strokePath(g, o.points);
    } else if (o.type === 'mosaicBox') {
        if (o.w > 0 && o.h > 0) {
            g.drawImage(pixelated(), o.x, o.y, o.w, o.h, o.x, o.y, o.w, o.h);
        }
    } else if (o.type === 'mosaicBrush') {
        drawMosaicBrush(g, o);
    } else if (o.type === 'text') {
        drawText(g, o);
    } else if (o.type === 'label') {
        drawLabel(g, o);
    } else if (o.type === 'wm') {
        drawWatermark(g, o);
    }
    g.restore();
}

