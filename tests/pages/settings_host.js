// A scripted host for the settings page. openSettings() loads /ui/settings.html into a fresh
// iframe whose window gets a fake window.__ZORVI__ before the page's own scripts run; the fake
// records every command and answers like the host: set_config stores the record after the
// host's normalisation and replies with it. The page's timers are recorded, not run, so a test
// reads the toast's duration and runs its end itself.
window.SettingsHost = (function () {
    'use strict';

    const TAB_KEY = 'zorvi.settings.tab';
    let source = null;
    let frame = null;

    function copy(value) {
        return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
    }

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

    function makeHost(options) {
        const host = {
            config: configWith(options.config),
            info: {
                version: '0.1.0',
                config_path: '/home/ann/.config/app.zorvi.desktop/config.json',
                default_save_dir: '/home/ann/Pictures/Zorvi',
                home: '/home/ann',
            },
            calls: [],
            fail: Object.assign({}, options.fail),
            picked: options.picked === undefined ? null : options.picked,
            status: options.status === undefined ? true : options.status,
            closed: 0,
            timers: [],
        };
        host.stored = function () {
            return host.calls.filter(function (c) { return c.cmd === 'set_config'; })
                .map(function (c) { return c.args.config; });
        };
        host.count = function (cmd) {
            return host.calls.filter(function (c) { return c.cmd === cmd; }).length;
        };
        function answer(cmd, args) {
            switch (cmd) {
            case 'get_config':
                return copy(host.config);
            case 'set_config': {
                const next = copy(args.config);
                next.general.language = next.general.language === 'zh' ? 'zh' : 'en';
                next.hotkeys.capture = String(next.hotkeys.capture).trim() || 'Cmd+Shift+A';
                host.config = next;
                return copy(next);
            }
            case 'app_info':
                return copy(host.info);
            case 'pick_folder':
                return host.picked;
            case 'screen_capture_status':
                return host.status;
            case 'open_screen_capture_settings':
                return null;
            default:
                throw 'Command ' + cmd + ' not found';
            }
        }
        const current = {
            close: function () {
                host.closed += 1;
                return options.closeFails ? Promise.reject('window is gone') : Promise.resolve(null);
            },
        };
        host.api = {
            invoke: function (cmd, args) {
                host.calls.push({ cmd: cmd, args: copy(args) });
                if (host.fail[cmd] !== undefined) {
                    return Promise.reject(host.fail[cmd]);
                }
                try {
                    return Promise.resolve(answer(cmd, args));
                } catch (e) {
                    return Promise.reject(e);
                }
            },
            event: { listen: function () { return Promise.resolve(function () {}); } },
            window: { getCurrent: function () { return current; } },
        };
        host.setTimeout = function (fn, ms) {
            host.timers.push({ fn: fn, ms: ms, live: true });
            return host.timers.length;
        };
        host.clearTimeout = function (id) {
            if (host.timers[id - 1]) {
                host.timers[id - 1].live = false;
            }
        };
        return host;
    }

    const pause = ZorviTest.sleep;
    const until = (check, what) => ZorviTest.waitFor(check, what, 2000);

    async function pageHtml() {
        if (source === null) {
            source = await (await fetch('/ui/settings.html')).text();
        }
        const head = '<head>';
        if (source.split(head).length !== 2) {
            throw new Error('the page has no single <head>');
        }
        const setup = '<base href="/ui/"><script>' +
            'window.__ZORVI__ = parent.SettingsHost.current.api;' +
            'window.setTimeout = parent.SettingsHost.current.setTimeout;' +
            'window.clearTimeout = parent.SettingsHost.current.clearTimeout;' +
            '</scr' + 'ipt>';
        return source.replace(head, head + setup);
    }

    // options: config (sections' fields over the defaults), tab (the stored tab id, null or
    // absent for none), fail ({ command: error text }), picked, status, closeFails.
    async function openSettings(options) {
        options = options || {};
        const host = makeHost(options);
        api.current = host;
        if (options.tab === undefined || options.tab === null) {
            localStorage.removeItem(TAB_KEY);
        } else {
            localStorage.setItem(TAB_KEY, options.tab);
        }
        if (frame) {
            frame.remove();
        }
        frame = document.createElement('iframe');
        frame.style.width = '680px';
        frame.style.height = '500px';
        frame.srcdoc = await pageHtml();
        document.body.append(frame);
        const win = frame.contentWindow;
        await until(function () {
            return win.__ZORVI_SETTINGS__ !== undefined ||
                (host.fail.get_config !== undefined && win.document.querySelector('#content p'));
        }, 'the page to start');
        await pause(10);
        const doc = win.document;
        const sendKey = function (type, init) {
            const event = new win.KeyboardEvent(type, Object.assign(
                { bubbles: true, cancelable: true }, init));
            (doc.activeElement || doc.body).dispatchEvent(event);
            return event;
        };
        const page = {
            host: host,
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
                return pause(20);
            },
            // Key events sent where the engine sends them: to the focused element.
            keydown: function (init) {
                return sendKey('keydown', init);
            },
            keyup: function (init) {
                return sendKey('keyup', init);
            },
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
                const live = host.timers.filter(function (t) { return t.live; });
                return {
                    text: toast.textContent,
                    error: toast.classList.contains('err'),
                    shown: toast.classList.contains('show'),
                    ms: live.length ? live[live.length - 1].ms : null,
                };
            },
            runToastTimer: function () {
                const live = host.timers.filter(function (t) { return t.live; });
                const last = live[live.length - 1];
                last.live = false;
                last.fn();
            },
        };
        return page;
    }

    const api = { openSettings: openSettings, current: null };
    return api;
})();
