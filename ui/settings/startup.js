/*
 * The window's keys and the start-up, the page's one asynchronous step: reading the record and
 * the host's facts, the first render and the test handle.
 * Uses config.js, page_state.js, tabs.js.
 */
function onWindowKey(e) {
    if (e.target && e.target.classList && e.target.classList.contains('recording')) {
        return;
    }
    const command = e.metaKey || superHeld;
    if (e.key === 'Escape' || ((command || e.ctrlKey) && (e.key === 'w' || e.key === 'W'))) {
        e.preventDefault();
        closeWindow();
    }
}

(async function start() {
    try {
        config = await invoke('get_config');
    } catch (e) {
        // Without a record there is nothing to edit; say why and still let the keys close.
        content.replaceChildren(el('p', 'failed', errorText(e)));
        window.addEventListener('keydown', onWindowKey);
        return;
    }
    I18N.setLang(config && config.general ? config.general.language : undefined);
    try {
        const reply = await invoke('app_info');
        for (const key of Object.keys(info)) {
            if (reply && typeof reply[key] === 'string') {
                info[key] = reply[key];
            }
        }
    } catch (e) {
        // The about block and the folder row show empty texts instead.
    }
    try {
        const support = await invoke('hotkey_support');
        globalHotkeys = !(support && support.global === false);
    } catch (e) {
        // Without an answer the row reads as where the program binds its own key.
    }
    active = storedTab() || 'general';
    render();
    window.addEventListener('keydown', onWindowKey);
    window.addEventListener('focus', function () {
        if (recheck) {
            recheck();
        }
    });
    window.__ZORVI_SETTINGS__ = {
        render: render,
        get: function () {
            return config;
        },
        tabs: tabs,
    };
})();
