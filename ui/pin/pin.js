/*
 * The pinned picture: its key, wheel and actual-size rules, loading it from the host, zooming
 * with the tip that shows the scale, copying it and closing the window.
 * Uses i18n.js and the host's script interface.
 */
'use strict';

const PIN_ZOOM_IN = 1.1;
const PIN_ZOOM_OUT = 1 / 1.1;
const PIN_WHEEL_QUIET_MS = 30;
const PIN_TIP_MS = 1200;
const PIN_LOADED_TIP_MS = 2200;

// What a key press asks for: 'close', 'copy', 'zoomIn', 'zoomOut', 'actualSize' or null. Control
// counts as Command, so the keys work the same on every keyboard.
function pinKeyAction(e) {
    if (e.key === 'Escape') {
        return 'close';
    }
    if (!(e.metaKey || e.ctrlKey)) {
        return null;
    }
    const key = String(e.key || '');
    if (key.toLowerCase() === 'c') {
        return 'copy';
    }
    if (key === '=' || key === '+') {
        return 'zoomIn';
    }
    if (key === '-') {
        return 'zoomOut';
    }
    if (key === '0') {
        return 'actualSize';
    }
    return null;
}

// One zoom step for a whole burst of wheel events: only the sign of their summed delta counts.
function pinWheelFactor(sum) {
    return sum < 0 ? PIN_ZOOM_IN : PIN_ZOOM_OUT;
}

// The factor that makes the window's logical width `innerWidth` show the image's `naturalWidth`
// pixels one to one on a display of `pixelRatio` physical pixels per logical pixel.
function pinActualSizeFactor(innerWidth, naturalWidth, pixelRatio) {
    return 1 / (innerWidth / (naturalWidth / pixelRatio));
}

(async function () {
    const invoke = window.__ZORVI__.invoke;
    const t = window.ZORVI_I18N.t;
    const img = document.getElementById('img');
    const tip = document.getElementById('tip');
    let wheelSum = 0;
    let wheelTimer = null;
    let tipTimer = null;
    let closing = false;

    function showTip(text, duration) {
        tip.textContent = text;
        tip.classList.add('show');
        if (tipTimer !== null) {
            clearTimeout(tipTimer);
        }
        tipTimer = setTimeout(() => {
            tip.classList.remove('show');
            tipTimer = null;
        }, duration === undefined ? PIN_TIP_MS : duration);
    }

    function scale(factor) {
        return invoke('pin_scale', { factor }).catch(() => {});
    }

    function close() {
        if (closing) {
            return;
        }
        closing = true;
        invoke('pin_close').catch(() => {});
    }

    try {
        const config = await invoke('get_config');
        window.ZORVI_I18N.setLang(config.general.language);
    } catch (e) {
        // English stays.
    }

    let bytes;
    try {
        bytes = await invoke('get_pin');
    } catch (e) {
        return;
    }
    img.addEventListener('load', () => {
        showTip(t('pin.tip'), PIN_LOADED_TIP_MS);
        // The host shows the window only now: until the image is drawn, a transparent window
        // without a compositor shows black. A decode that fails still shows the window.
        img.decode().catch(() => {}).then(() => invoke('pin_ready').catch(() => {}));
    }, { once: true });
    // Decoded with the paint that first shows it: the engine may otherwise paint the window once
    // without the image, which shows black for a moment without a compositor.
    img.decoding = 'sync';
    img.src = URL.createObjectURL(new Blob([bytes], { type: 'image/png' }));

    window.addEventListener(
        'wheel',
        (e) => {
            e.preventDefault();
            wheelSum += e.deltaY;
            if (wheelTimer !== null) {
                clearTimeout(wheelTimer);
            }
            wheelTimer = setTimeout(() => {
                const factor = pinWheelFactor(wheelSum);
                wheelSum = 0;
                wheelTimer = null;
                scale(factor);
            }, PIN_WHEEL_QUIET_MS);
        },
        { passive: false }
    );

    window.addEventListener('keydown', (e) => {
        const action = pinKeyAction(e);
        if (action === null) {
            return;
        }
        e.preventDefault();
        if (action === 'close') {
            close();
        } else if (action === 'copy') {
            invoke('pin_copy').then(
                () => showTip(t('pin.copied'), PIN_TIP_MS),
                (err) => showTip(t('copyFailed', { e: String(err) }), PIN_TIP_MS)
            );
        } else if (action === 'zoomIn') {
            scale(PIN_ZOOM_IN);
        } else if (action === 'zoomOut') {
            scale(PIN_ZOOM_OUT);
        } else if (action === 'actualSize' && img.naturalWidth > 0) {
            scale(pinActualSizeFactor(window.innerWidth, img.naturalWidth,
                                      window.devicePixelRatio || 1));
        }
    });

    window.addEventListener('dblclick', close);
    // A press on the background starts a window move, and the window manager may keep the
    // release that would complete a click; the press's own click count still shows a double.
    window.addEventListener('mousedown', (e) => {
        if (e.button === 0 && e.detail >= 2) {
            close();
        }
    }, true);
    window.addEventListener('contextmenu', (e) => e.preventDefault());
})();
