/*
 * The host handles, texts, elements and the page's state, the Super key tracking, the toast,
 * closing the window and the element helpers.
 * Uses config.js, keys.js; also i18n.js and the host's script interface.
 */
const shell = window.__ZORVI__;
const invoke = shell.invoke;
const I18N = window.ZORVI_I18N;
const t = I18N.t;
const LANGS = I18N.LANGS;
const TAB_KEY = 'zorvi.settings.tab';
const DEFAULT_HOTKEY = 'Cmd+Shift+A';
const OCR_LANGS = ['zh-Hans', 'zh-Hant', 'en', 'ja', 'ko'];

const side = document.getElementById('side');
const content = document.getElementById('content');
const toast = document.getElementById('toast');

let config = null;
const info = { version: '', config_path: '', default_save_dir: '', home: '' };
// False where the desktop lets no program bind a key of its own (hotkey_support): the
// capture key is then the desktop's own shortcut.
let globalHotkeys = true;
let active = 'general';
let superHeld = false;
// The permission row's check while that row is shown; a window focus runs it again.
let recheck = null;
let toastTimer = 0;

// Tracked from the start, so a Super key already down when recording begins still counts.
for (const [type, held] of [['keydown', true], ['keyup', false]]) {
    window.addEventListener(
        type,
        function (e) {
            if (isSuperKey(e)) {
                superHeld = held;
            }
        },
        true
    );
}
window.addEventListener('blur', function () {
    superHeld = false;
});

function say(text, isError = false, ms = 2200) {
    toast.textContent = text;
    toast.classList.toggle('err', Boolean(isError));
    toast.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () {
        toast.classList.remove('show');
    }, ms);
}

function sayError(e) {
    say(errorText(e), true, 3500);
}

function closeWindow() {
    try {
        Promise.resolve(shell.window.getCurrent().close()).catch(function () {});
    } catch (e) {
        // A window that cannot close stays open; there is nothing else to do.
    }
}

function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) {
        node.className = className;
    }
    if (text !== undefined) {
        node.textContent = text;
    }
    return node;
}

function button(text, onClick) {
    const b = el('button', '', text);
    b.type = 'button';
    b.addEventListener('click', onClick);
    return b;
}

