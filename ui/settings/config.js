/*
 * The configuration record's defaults, reading and writing a dotted key, and the text of an
 * error.
 * Uses no other module.
 */
// The record the host starts from when it has no file.
function defaultConfig() {
    return {
        general: { language: 'en', launch_at_login: false },
        hotkeys: { capture: 'Cmd+Shift+A' },
        capture: {
            save_dir: '',
            auto_save: false,
            mode_bar: true,
            magnifier: true,
            ocr_lang: 'zh-Hans',
        },
    };
}

function readPath(object, key) {
    let value = object;
    for (const part of key.split('.')) {
        if (value === null || typeof value !== 'object' || !(part in value)) {
            return undefined;
        }
        value = value[part];
    }
    return value;
}

function writePath(object, key, value) {
    const parts = key.split('.');
    let parent = object;
    for (const part of parts.slice(0, -1)) {
        if (parent[part] === null || typeof parent[part] !== 'object') {
            parent[part] = {};
        }
        parent = parent[part];
    }
    parent[parts[parts.length - 1]] = value;
}

// The text of a rejected command: the host rejects with its error text.
function errorText(e) {
    if (typeof e === 'string') {
        return e;
    }
    return e && e.message ? String(e.message) : String(e);
}

