/*
 * Hot-key names: key codes and presses to names, the shown form of a chord, the home-folder
 * tilde, the Super key test and the recorder's step rule.
 * Uses no other module.
 */
'use strict';

// Physical key codes whose key names are not spelled out by a rule; every name here is one the
// host's hot-key reader accepts.
const KEYMAP = Object.freeze({
    Space: 'Space',
    Enter: 'Enter',
    Backspace: 'Backspace',
    Delete: 'Delete',
    Tab: 'Tab',
    Home: 'Home',
    End: 'End',
    PageUp: 'PageUp',
    PageDown: 'PageDown',
    ArrowUp: 'Up',
    ArrowDown: 'Down',
    ArrowLeft: 'Left',
    ArrowRight: 'Right',
    Minus: '-',
    Equal: '=',
    Comma: ',',
    Period: '.',
    Slash: '/',
    Semicolon: ';',
    Quote: "'",
    BracketLeft: '[',
    BracketRight: ']',
    Backslash: '\\',
    Backquote: '`',
});

// The key name of a physical key code, or null when a hot key cannot use that key. The code
// names the key's place, not its letter, so the name does not depend on the keyboard layout.
function codeToKey(code) {
    const text = String(code);
    let m = /^Key([A-Z])$/.exec(text);
    if (m) {
        return m[1];
    }
    m = /^Digit([0-9])$/.exec(text);
    if (m) {
        return m[1];
    }
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(text)) {
        return text;
    }
    return Object.prototype.hasOwnProperty.call(KEYMAP, text) ? KEYMAP[text] : null;
}

// Modifier names as a Linux user presses them, the way GTK's accelerator labels write them: a
// global chord's Cmd is the Super key, and "Command or Control" is read as Control where no
// Command key exists.
// The key name a recorded press stores: a letter by the key's label in the layout in use (the
// letter it types), as desktop shortcut settings name keys and as the host grabs a letter; any
// other key, and a letter key that types no Latin letter, by its place (`codeToKey`).
function keyName(input) {
    const key = String(input.key);
    if (/^[A-Za-z]$/.test(key)) {
        return key.toUpperCase();
    }
    return codeToKey(input.code);
}

const PRETTY = Object.freeze({
    cmd: 'Super',
    command: 'Super',
    super: 'Super',
    meta: 'Super',
    cmdorctrl: 'Ctrl',
    commandorcontrol: 'Ctrl',
    shift: 'Shift',
    alt: 'Alt',
    option: 'Alt',
    ctrl: 'Ctrl',
    control: 'Ctrl',
});

// The key names a hot key can hold, by their lower-case form: a name typed in another case shows
// in its own spelling ("pageup" as "PageUp").
const KEY_NAMES = (function () {
    const names = {};
    const add = function (name) {
        names[name.toLowerCase()] = name;
    };
    for (let c = 65; c <= 90; c++) {
        add(String.fromCharCode(c));
    }
    for (let d = 0; d <= 9; d++) {
        add(String(d));
    }
    for (let f = 1; f <= 24; f++) {
        add('F' + f);
    }
    Object.keys(KEYMAP).forEach(function (code) {
        add(KEYMAP[code]);
    });
    return Object.freeze(names);
})();

// A hot-key text as this page shows it, the way the menu shows it: each part's modifier name, its
// key name, or else the part upper-cased, joined by "+"; empty parts add nothing.
function pretty(text) {
    const parts = (text === undefined || text === null ? '' : String(text)).split('+');
    const shown = [];
    parts.forEach(function (part) {
        const trimmed = part.trim();
        const lower = trimmed.toLowerCase();
        if (trimmed === '') {
            return;
        }
        if (Object.prototype.hasOwnProperty.call(PRETTY, lower)) {
            shown.push(PRETTY[lower]);
        } else if (Object.prototype.hasOwnProperty.call(KEY_NAMES, lower)) {
            shown.push(KEY_NAMES[lower]);
        } else {
            shown.push(trimmed.toUpperCase());
        }
    });
    return shown.join('+');
}

// A path with the home folder written as "~". Only a whole leading folder counts, so a home of
// /home/ann leaves /home/anna alone.
function tilde(path, home) {
    const p = path === undefined || path === null ? '' : String(path);
    const h = home === undefined || home === null ? '' : String(home);
    if (h === '' || p === '') {
        return p;
    }
    const base = h.replace(/\/+$/, '');
    if (p === base || p.startsWith(base + '/')) {
        return '~' + p.slice(base.length);
    }
    return p;
}

// X11 reports the Super key (the one the host's "Cmd" grabs) by its own press and release only:
// WebKitGTK sets neither metaKey nor any modifier state for it. These tell its presses apart.
function isSuperKey(event) {
    return (
        event.key === 'Meta' ||
        event.key === 'Super' ||
        event.key === 'OS' ||
        /^(Meta|OS)(Left|Right)$/.test(String(event.code))
    );
}

// Keys that only modify; pressed alone they leave the recorder waiting.
const LONE_MODIFIERS = new Set(['Shift', 'Meta', 'Super', 'OS', 'Control', 'Alt', 'AltGraph']);

// One step of the hot-key recorder. `state` is "idle", "recording" or "storing"; `input` is
// { type: "click" | "blur" | "keydown", key, code, metaKey, ctrlKey, altKey, shiftKey };
// `superHeld` says whether the Super key is down. The answer is the next state and, when they
// apply, what the field shows ("stored", "recording", "badKey", "needMod"), the hot-key text to
// store, and whether the key press is the recorder's own (default prevented, not passed on).
function recorderStep(state, input, superHeld) {
    if (state === 'idle') {
        if (input.type === 'click') {
            return { state: 'recording', show: 'recording' };
        }
        if (input.type === 'keydown' && (input.key === 'Enter' || input.key === ' ')) {
            return { state: 'recording', show: 'recording', consume: true };
        }
        return { state: 'idle' };
    }
    if (state !== 'recording') {
        return { state: state, consume: input.type === 'keydown' };
    }
    if (input.type === 'blur') {
        return { state: 'idle', show: 'stored' };
    }
    if (input.type !== 'keydown') {
        return { state: 'recording' };
    }
    if (input.key === 'Escape') {
        return { state: 'idle', show: 'stored', consume: true };
    }
    if (LONE_MODIFIERS.has(input.key)) {
        return { state: 'recording', consume: true };
    }
    const cmd = Boolean(input.metaKey) || Boolean(superHeld);
    const mods = [];
    if (cmd) {
        mods.push('Cmd');
    }
    if (input.ctrlKey) {
        mods.push('Ctrl');
    }
    if (input.altKey) {
        mods.push('Alt');
    }
    if (input.shiftKey) {
        mods.push('Shift');
    }
    const name = keyName(input);
    if (name === null) {
        return { state: 'recording', show: 'badKey', consume: true };
    }
    if (!cmd && !input.ctrlKey && !input.altKey) {
        return { state: 'recording', show: 'needMod', consume: true };
    }
    return { state: 'storing', store: mods.concat([name]).join('+'), consume: true };
}

