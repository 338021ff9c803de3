/*
 * Applying one changed value and resetting, and the toggle, choice and folder controls.
 * Uses config.js, keys.js, page_state.js, tabs.js.
 */
// Sends the whole record with one value changed. On failure the record goes back, the
// control is put back by `restore` (or the page renders again) and the answer is false.
async function apply(key, value, restore) {
    const before = JSON.parse(JSON.stringify(config));
    writePath(config, key, value);
    try {
        config = await invoke('set_config', { config: config });
        return true;
    } catch (e) {
        config = before;
        sayError(e);
        if (restore) {
            restore();
        } else {
            render();
        }
        return false;
    }
}

async function resetAll() {
    let stored;
    try {
        stored = await invoke('set_config', { config: defaultConfig() });
    } catch (e) {
        sayError(e);
        return;
    }
    config = stored;
    I18N.setLang('en');
    render();
    say(t('about.resetDone'));
}

function toggleCtl(row) {
    const sw = el('div', 'switch');
    sw.setAttribute('role', 'switch');
    const sync = function () {
        const on = Boolean(readPath(config, row.key));
        sw.classList.toggle('on', on);
        sw.setAttribute('aria-checked', String(on));
    };
    sync();
    sw.addEventListener('click', async function () {
        await apply(row.key, !readPath(config, row.key), sync);
        sync();
    });
    return sw;
}

function selectCtl(row) {
    const wrap = el('div', 'ctl chooser');
    const list = el('select');
    for (const [value, name] of row.options) {
        list.add(new Option(name, value));
    }
    const sync = function () {
        list.value = String(readPath(config, row.key));
    };
    sync();
    list.addEventListener('change', async function () {
        const value = list.value;
        const stored = await apply(row.key, value, sync);
        if (stored && row.onApplied) {
            row.onApplied(value);
        }
    });
    wrap.append(list);
    return wrap;
}

function folderCtl(row) {
    const wrap = el('div', 'ctl');
    const field = el('div', 'path');
    const sync = function () {
        const value = readPath(config, row.key);
        const path = typeof value === 'string' ? value : '';
        if (path !== '') {
            field.textContent = tilde(path, info.home);
            field.title = path;
            field.classList.remove('muted');
        } else {
            field.textContent = t('saveDir.default', {
                p: tilde(info.default_save_dir, info.home),
            });
            field.title = info.default_save_dir;
            field.classList.add('muted');
        }
    };
    sync();
    const choose = button(t('choose'), async function () {
        let picked;
        try {
            picked = await invoke('pick_folder');
        } catch (e) {
            sayError(e);
            return;
        }
        if (picked === null || picked === undefined) {
            return;
        }
        await apply(row.key, picked, sync);
        sync();
    });
    const reset = button(t('default'), async function () {
        await apply(row.key, '', sync);
        sync();
    });
    wrap.append(field, choose, reset);
    return wrap;
}

