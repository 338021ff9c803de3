/*
 * The tabs and their rows, the stored tab and rendering the page.
 * Uses config.js, controls.js, keys.js, page_state.js.
 */
// The row table, built afresh at every render so that each text is in the current language.
function tabs() {
    return [
        {
            id: 'general',
            name: t('tab.general'),
            rows: [
                {
                    type: 'select',
                    key: 'general.language',
                    label: t('language'),
                    desc: t('language.desc'),
                    options: LANGS.map(function (pair) {
                        return [pair[0], pair[1]];
                    }),
                    onApplied: languageApplied,
                },
                {
                    type: 'toggle',
                    key: 'general.launch_at_login',
                    label: t('launch'),
                    desc: t('launch.desc'),
                },
                { type: 'status', id: 'perm', label: t('perm'), desc: t('perm.desc') },
            ],
        },
        {
            id: 'hotkeys',
            name: t('tab.hotkeys'),
            rows: [
                {
                    type: 'hotkey',
                    key: 'hotkeys.capture',
                    label: t('hk.capture'),
                    desc: globalHotkeys ? t('hk.capture.desc') : t('hk.capture.desktop'),
                },
                { type: 'hotkey', disabled: true, label: t('hk.scroll'), desc: t('notYet') },
                { type: 'hotkey', disabled: true, label: t('hk.record'), desc: t('notYet') },
                { type: 'hotkey', disabled: true, label: t('hk.ocr'), desc: t('notYet') },
            ],
        },
        {
            id: 'capture',
            name: t('tab.capture'),
            rows: [
                {
                    type: 'toggle',
                    key: 'capture.mode_bar',
                    label: t('modeBar'),
                    desc: t('modeBar.desc'),
                },
                {
                    type: 'toggle',
                    key: 'capture.magnifier',
                    label: t('magnifier'),
                    desc: t('magnifier.desc'),
                },
                {
                    type: 'select',
                    key: 'capture.ocr_lang',
                    label: t('ocrLang'),
                    desc: t('ocrLang.desc'),
                    options: OCR_LANGS.map(function (value) {
                        return [value, t('ocrLang.' + value)];
                    }),
                },
                {
                    type: 'folder',
                    key: 'capture.save_dir',
                    label: t('saveDir'),
                    desc: t('saveDir.desc'),
                },
                {
                    type: 'toggle',
                    key: 'capture.auto_save',
                    label: t('autoSave'),
                    desc: t('autoSave.desc'),
                },
            ],
        },
        { id: 'about', name: t('tab.about'), rows: [{ type: 'about' }] },
    ];
}

function rowElement(row) {
    const line = el('div', row.disabled ? 'row disabled' : 'row');
    if (row.id) {
        line.dataset.row = row.id;
    } else if (row.key) {
        line.dataset.row = row.key;
    }
    if (row.label !== undefined) {
        const text = el('div', 'text');
        text.append(el('div', 'label', row.label));
        if (row.desc !== undefined) {
            text.append(el('div', 'desc', row.desc));
        }
        line.append(text);
    }
    const made = CONTROLS[row.type](row);
    const wrapped = function (control) {
        if (control.classList.contains('ctl') || control.classList.contains('about')) {
            return control;
        }
        const block = el('div', 'ctl');
        block.append(control);
        return block;
    };
    if (made instanceof Promise) {
        const holder = el('div', 'ctl');
        line.append(holder);
        made.then(function (control) {
            holder.replaceWith(wrapped(control));
        });
    } else {
        line.append(wrapped(made));
    }
    return line;
}

function storeTab(id) {
    try {
        localStorage.setItem(TAB_KEY, id);
    } catch (e) {
        // Without storage the choice lasts until the window closes.
    }
}

function storedTab() {
    try {
        return localStorage.getItem(TAB_KEY);
    } catch (e) {
        return null;
    }
}

function render() {
    recheck = null;
    const list = tabs();
    side.replaceChildren();
    for (const tab of list) {
        const b = el('button', tab.id === active ? 'tab active' : 'tab');
        b.type = 'button';
        b.dataset.tab = tab.id;
        b.append(icon(tab.id), el('span', '', tab.name));
        b.addEventListener('click', function () {
            active = tab.id;
            storeTab(active);
            render();
        });
        side.append(b);
    }
    const shown = list.find(function (tab) {
        return tab.id === active;
    }) || list[0];
    const group = el('div', 'group');
    for (const row of shown.rows) {
        group.append(rowElement(row));
    }
    content.replaceChildren(el('h1', '', shown.name), group);
}

