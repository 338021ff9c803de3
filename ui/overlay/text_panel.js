/*
 * The text-extraction panel: links in the text, placing the panel and its context menu,
 * running the recognition and showing its result.
 * Uses bars.js, constants.js, drawing.js, geometry.js, state.js, sub_toolbar.js.
 */
// ---- Text-extraction panel ----

// A web link: a scheme or "www." and everything up to a blank, an angle bracket or a quote. The
// scheme form comes first at a position, so a "www." after "http://" stays inside that link.
const LINK_RE = /(?:https?:\/\/|www\.)[^\s<>"']+/g;

// The text cut into plain runs {text} and links {text, url}, in order. A "www." link opens as
// https.
function scanLinks(text) {
    const parts = [];
    let at = 0;
    for (const m of text.matchAll(LINK_RE)) {
        if (m.index > at) {
            parts.push({ text: text.slice(at, m.index) });
        }
        const word = m[0];
        parts.push({ text: word, url: word.startsWith('www.') ? 'https://' + word : word });
        at = m.index + word.length;
    }
    if (at < text.length) {
        parts.push({ text: text.slice(at) });
    }
    return parts;
}

// Panel position for the logical selection l and a panel of w × h in a vw × vh window: right of
// the selection, else left of it, else below it clear of the toolbar or above it; always 4 px
// inside the window vertically (4 wins when the panel is taller than that).
function placeOcrBox(l, w, h, vw, vh) {
    let left = l.x + l.w + 12;
    let top = l.y;
    if (left + w > vw - 4) {
        left = l.x - 12 - w;
        if (left < 4) {
            left = clamp(l.x, 4, vw - w - 4);
            top = l.y + l.h + 56;
            if (top + h > vh - 4) {
                top = Math.max(4, l.y - 12 - h);
            }
        }
    }
    return { left: left, top: clamp(top, 4, vh - h - 4) };
}

// The context menu's corner for a right click at (x, y), kept clear of the right and lower edges.
function placeCtx(x, y, vw, vh) {
    return { left: Math.min(x, vw - 130), top: Math.min(y, vh - 40) };
}

function showOcrState(text) {
    const body = $('ocrBody');
    body.classList.add('state');
    body.textContent = text;
}

function showOcrText(text) {
    const body = $('ocrBody');
    body.classList.remove('state');
    body.textContent = '';
    for (const part of scanLinks(text)) {
        if (part.url === undefined) {
            body.appendChild(document.createTextNode(part.text));
            continue;
        }
        // No href: the page itself never follows the link; the host opens it.
        const a = document.createElement('a');
        a.textContent = part.text;
        a.title = part.url;
        a.dataset.url = part.url;
        body.appendChild(a);
    }
}

function runOcr() {
    if (!sel) {
        return;
    }
    closeOcr();
    ocrOpen = true;
    tool = 'ocr';
    refreshToolbar();
    buildSub();
    showOcrState(t('ocr.working'));
    $('ocr').style.display = 'flex';
    placeOcr();
    ocrSeq += 1;
    const seq = ocrSeq;
    const args = { monitor: monitor, x: sel.x, y: sel.y, width: sel.w, height: sel.h };
    host.invoke('ocr_region', args).then((lines) => {
        if (seq !== ocrSeq || !ocrOpen) {
            return;
        }
        if (!Array.isArray(lines) || lines.length === 0) {
            showOcrState(t('ocr.none'));
        } else {
            showOcrText(lines.map((line) => line.text).join('\n'));
        }
        // The text changes the panel's height, and with it where the panel fits.
        placeOcr();
    }, (e) => {
        if (seq !== ocrSeq) {
            return;
        }
        showOcrState(t('ocr.failed', { e: String(e) }));
        placeOcr();
    });
}

function closeOcr() {
    if (!ocrOpen) {
        return;
    }
    ocrOpen = false;
    ocrSeq += 1;
    $('ocr').style.display = 'none';
    hideCtx();
    if (tool === 'ocr') {
        tool = null;
    }
    refreshToolbar();
}

function placeOcr() {
    if (!sel) {
        return;
    }
    const panel = $('ocr');
    const l = { x: P2L(sel.x), y: P2L(sel.y), w: P2L(sel.w), h: P2L(sel.h) };
    const p = placeOcrBox(l, panel.offsetWidth, panel.offsetHeight, window.innerWidth,
                          window.innerHeight);
    panel.style.left = p.left + 'px';
    panel.style.top = p.top + 'px';
}

function hideCtx() {
    $('ctx').style.display = 'none';
}

function showCtx(e) {
    e.preventDefault();
    const menu = $('ctx');
    const p = placeCtx(e.clientX, e.clientY, window.innerWidth, window.innerHeight);
    menu.style.left = p.left + 'px';
    menu.style.top = p.top + 'px';
    menu.style.display = 'block';
}

async function copyText(v) {
    if (!v || v.trim() === '') {
        return;
    }
    try {
        await host.invoke('set_clipboard_text', { text: v });
        showHint(t('copiedText'), 2000);
    } catch (e) {
        showHint(t('copyFailed', { e: String(e) }), 2000);
    }
}

function setUpOcr() {
    $('ocrClose').innerHTML = ICONS.cancel;
    $('ocrClose').addEventListener('click', () => {
        closeOcr();
        draw();
    });
    const body = $('ocrBody');
    $('ocrCopy').addEventListener('click', () => copyText(body.innerText));
    body.addEventListener('click', (e) => {
        const a = e.target.closest ? e.target.closest('a') : null;
        if (!a || !body.contains(a) || !a.dataset.url) {
            return;
        }
        e.preventDefault();
        host.invoke('open_url', { url: a.dataset.url }).catch(() => {});
    });
    body.addEventListener('contextmenu', showCtx);
    // A press on the item must not clear the selection it copies.
    $('ctxCopy').addEventListener('mousedown', (e) => e.preventDefault());
    $('ctxCopy').addEventListener('click', () => {
        const picked = String(window.getSelection());
        hideCtx();
        copyText(picked !== '' ? picked : body.innerText);
    });
}

