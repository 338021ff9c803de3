/*
 * The permission status and about controls, the table of control kinds, the side-bar icons and
 * the language switch.
 * Uses config.js, form.js, hotkey_recorder.js, keys.js, page_state.js, tabs.js.
 */
async function statusCtl() {
    const wrap = el('div', 'ctl');
    const status = el('div', 'status');
    const dot = el('span', 'dot');
    const label = el('span', '', t('perm.checking'));
    status.append(dot, label);
    const check = async function () {
        let granted = false;
        try {
            granted = (await invoke('screen_capture_status')) === true;
        } catch (e) {
            granted = false;
        }
        dot.classList.toggle('ok', granted);
        dot.classList.toggle('bad', !granted);
        label.textContent = t(granted ? 'perm.ok' : 'perm.bad');
    };
    recheck = check;
    check();
    wrap.append(
        status,
        button(t('perm.open'), function () {
            invoke('open_screen_capture_settings').catch(function () {});
        })
    );
    return wrap;
}

function aboutCtl() {
    const block = el('div', 'about');
    const head = el('div');
    head.append(el('span', 'name', 'Zorvi'), document.createTextNode(' ' + t('about.tagline')));
    const version = el('div', 'version', 'v' + info.version);
    const where = el('div');
    where.append(
        document.createTextNode(t('about.config')),
        el('span', 'config-path', tilde(info.config_path, info.home))
    );
    const reset = el('div');
    reset.append(button(t('about.reset'), resetAll));
    block.append(head, version, where, reset);
    return block;
}

const CONTROLS = {
    toggle: toggleCtl,
    select: selectCtl,
    folder: folderCtl,
    hotkey: hotkeyCtl,
    status: statusCtl,
    about: aboutCtl,
};

const ICONS = {
    general:
        '<circle cx="10" cy="10" r="3"/><path d="M10 2v2.5M10 15.5V18M2 10h2.5M15.5 10H18' +
        'M4.34 4.34l1.77 1.77M13.89 13.89l1.77 1.77M4.34 15.66l1.77-1.77M13.89 6.11l1.77-1.77"/>',
    hotkeys:
        '<rect x="2" y="5" width="16" height="10" rx="2"/>' +
        '<path d="M5.5 8.5h.01M8.5 8.5h.01M11.5 8.5h.01M14.5 8.5h.01M6.5 12h7"/>',
    capture:
        '<path d="M2 6V2h4M14 2h4v4M18 14v4h-4M6 18H2v-4"/><circle cx="10" cy="10" r="2.5"/>',
    about: '<circle cx="10" cy="10" r="8"/><path d="M10 9v5M10 6.2v.01"/>',
};

function icon(id) {
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    svg.setAttribute('viewBox', '0 0 20 20');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('fill', 'none');
    svg.setAttribute('stroke', 'currentColor');
    svg.setAttribute('stroke-width', '1.6');
    svg.setAttribute('stroke-linecap', 'round');
    svg.setAttribute('stroke-linejoin', 'round');
    svg.innerHTML = ICONS[id] || '';
    return svg;
}

function languageApplied(value) {
    I18N.setLang(value);
    document.title = t('settingsTitle');
    render();
}

