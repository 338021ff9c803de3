/*
 * Start-up: fetching the frame and the settings, setting the page up and telling the host it
 * is ready.
 * Uses bars.js, constants.js, drawing.js, geometry.js, input.js, state.js, text_panel.js.
 */
// ---- Start-up ----

function setUp(decoded, config) {
    window.ZORVI_I18N.setLang(config && config.general ? config.general.language : 'en');
    $('ocrTitle').textContent = t('ocr.title');
    $('ocrClose').title = t('close');
    $('ocrCopy').textContent = t('copy');
    $('ctxCopy').textContent = t('copy');
    setUpOcr();
    const capture = config && config.capture;
    showModes = !(capture && capture.mode_bar === false);
    showMag = !(capture && capture.magnifier === false);

    W = decoded.w;
    H = decoded.h;
    framePixels = decoded.pixels;
    frameData = new ImageData(framePixels, W, H);
    c = $('c');
    c.width = W;
    c.height = H;
    ctx = c.getContext('2d');
    sx = W / (window.innerWidth || W);

    magc = $('magc');
    magc.width = roundHalfUp(MAG_W * sx);
    magc.height = magc.width;
    c.addEventListener('mousedown', onPress);
    c.addEventListener('dblclick', onDoubleClick);
    c.addEventListener('contextmenu', onContextMenu);
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onRelease);
    window.addEventListener('keydown', onKey);
    buildToolbar();
    buildModes();
}

// The capture is over: every full-size buffer is given back at once rather than whenever the
// old document is collected after the reload.
function releaseBuffers() {
    for (const canvas of [c, frame, anno, scratch, pixCache]) {
        if (canvas) {
            canvas.width = 0;
            canvas.height = 0;
        }
    }
    frame = null;
    frameData = null;
    framePixels = null;
    anno = null;
    annoShown = false;
    annoRect = null;
    scratch = null;
    pixCache = null;
    painted = null;
}

async function start() {
    await host.event.listen('zorvi://reset', () => {
        releaseBuffers();
        location.reload();
    });
    // Listening before the first request closes the gap where the frame event comes between a
    // failed request and the subscription; an early event is remembered.
    let frameSeen = false;
    let frameWake = null;
    await host.event.listen('zorvi://frame', () => {
        trace('frame_event');
        frameSeen = true;
        if (frameWake) {
            frameWake();
        }
    });
    let fetchStart = performance.now();
    let reply;
    try {
        reply = await host.invoke('get_frame', { monitor: monitor });
    } catch (first) {
        if (!frameSeen) {
            await new Promise((resolve) => {
                frameWake = resolve;
            });
        }
        fetchStart = performance.now();
        trace('fetch_start');
        try {
            reply = await host.invoke('get_frame', { monitor: monitor });
        } catch (second) {
            return;
        }
    }
    const t0 = performance.now();
    trace('fetched');
    const decoded = decodeFrame(reply);
    if (!decoded) {
        return;
    }
    trace('decoded');
    let config = null;
    try {
        config = await host.invoke('get_config');
    } catch (e) {
        config = null;
    }
    setUp(decoded, config);
    trace('set_up');
    draw();
    trace('page_drawn');
    host.invoke('overlay_ready', {
        monitor: monitor,
        fetchMs: roundHalfUp(t0 - fetchStart),
        drawMs: roundHalfUp(performance.now() - t0),
    }).catch(() => {});
    // The frame canvas, which every later paint draws from, once the first view is shown.
    requestAnimationFrame(() => setTimeout(frameCanvas, 0));
}

start();
