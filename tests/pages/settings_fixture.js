// The settings page in a frame of the test page with the scripted host of the library, which
// answers like the program: set_config stores the record after the host's normalisation and
// replies with it. The page's timers are recorded, not run, so a test reads the toast's duration
// and runs its end itself.
const { waitFor, sleep, host, frame, keydown, keyup } = ZorviTest;

const TAB_KEY = 'zorvi.settings.tab';

const copy = (value) => JSON.parse(JSON.stringify(value));

function baseConfig() {
    return {
        general: { language: 'en', launch_at_login: false },
        hotkeys: { capture: 'Cmd+Shift+A' },
        capture: { save_dir: '', auto_save: false, mode_bar: true, magnifier: true,
                   ocr_lang: 'zh-Hans' },
    };
}

// The defaults with the sections' fields that the test gives.
function configWith(partial) {
    const config = baseConfig();
    for (const section of Object.keys(partial || {})) {
        Object.assign(config[section], partial[section]);
    }
    return config;
}

// The host's state is its fields, which a test may change on the way: `config`, `picked` (the
// folder pick_folder answers), `status` (screen_capture_status), `global` (whether
// hotkey_support says the program binds its own key) and `fail` ({ command: the error text it is
// refused with }).
function settingsHost(options) {
    const state = {
        config: configWith(options.config),
        picked: options.picked === undefined ? null : options.picked,
        status: options.status === undefined ? true : options.status,
        global: options.global === undefined ? true : options.global,
        fail: Object.assign({}, options.fail),
    };
    const replies = {
        get_config: () => state.config,
        set_config(args) {
            const next = copy(args.config);
            next.general.language = next.general.language === 'zh' ? 'zh' : 'en';
            next.hotkeys.capture = String(next.hotkeys.capture).trim() || 'Cmd+Shift+A';
            state.config = next;
            return next;
        },
        app_info: () => ({
            version: '0.1.0',
            config_path: '/home/ann/.config/app.zorvi.desktop/config.json',
            default_save_dir: '/home/ann/Pictures/Zorvi',
            home: '/home/ann',
        }),
        pick_folder: () => state.picked,
        screen_capture_status: () => state.status,
        hotkey_support: () => ({ global: state.global }),
        open_screen_capture_settings: () => null,
        'window:close': () => null,
    };
    if (options.closeFails) {
        state.fail['window:close'] = 'window is gone';
    }
    const answers = {};
    for (const [cmd, reply] of Object.entries(replies)) {
        answers[cmd] = (args) => {
            if (state.fail[cmd] !== undefined) {
                throw state.fail[cmd];
            }
            return reply(args);
        };
    }
    const scripted = host(answers, { timers: true });
    // Reads the state through the host, so that a test's change counts.
    for (const field of Object.keys(state)) {
        Object.defineProperty(scripted, field, { get: () => state[field],
                                                 set: (value) => { state[field] = value; } });
    }
    // The records set_config was sent, in order.
    scripted.stored = () => scripted.sent('set_config').map((c) => c.args.config);
    Object.defineProperty(scripted, 'closed', { get: () => scripted.count('window:close') });
    return scripted;
}

// options: config (sections' fields over the defaults), tab (the stored tab id, null or
// absent for none), fail ({ command: error text }), picked, status, closeFails.
export async function openSettings(options) {
    options = options || {};
    if (options.tab === undefined || options.tab === null) {
        localStorage.removeItem(TAB_KEY);
    } else {
        localStorage.setItem(TAB_KEY, options.tab);
    }
    const scripted = settingsHost(options);
    const loaded = frame('/ui/settings.html', scripted, 680, 500);
    await waitFor(function () {
        const win = loaded.win;
        const started = win.__ZORVI_SETTINGS__ !== undefined ||
            (scripted.fail.get_config !== undefined && win.document.querySelector('#content p'));
        return win.location.pathname === '/ui/settings.html' && Boolean(started);
    }, 'the page to start', 2000);
    await sleep(10);
    const win = loaded.win;
    const doc = loaded.doc;
    const page = {
        host: scripted,
        win: win,
        doc: doc,
        $: function (selector) {
            const found = doc.querySelector(selector);
            if (!found) {
                throw new Error('no element ' + selector);
            }
            return found;
        },
        $$: function (selector) {
            return Array.from(doc.querySelectorAll(selector));
        },
        get: function () {
            return win.__ZORVI_SETTINGS__.get();
        },
        settle: function () {
            return sleep(20);
        },
        keydown: (init) => keydown(doc, init),
        keyup: (init) => keyup(doc, init),
        choose: function (list, value) {
            list.value = value;
            list.dispatchEvent(new win.Event('change', { bubbles: true }));
        },
        hotkeyField: function () {
            return page.$('[data-row="hotkeys.capture"] .hk');
        },
        tabNames: function () {
            return page.$$('.tab').map(function (b) { return b.textContent; });
        },
        activeTabs: function () {
            return page.$$('.tab.active').map(function (b) { return b.dataset.tab; });
        },
        toast: function () {
            const toast = page.$('#toast');
            const live = scripted.live();
            return {
                text: toast.textContent,
                error: toast.classList.contains('err'),
                shown: toast.classList.contains('show'),
                ms: live.length ? live[live.length - 1].ms : null,
            };
        },
        runToastTimer: function () {
            const live = scripted.live();
            const last = live[live.length - 1];
            last.live = false;
            last.fn();
        },
    };
    return page;
}
