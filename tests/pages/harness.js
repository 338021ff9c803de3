// The page-test library. A suite (a module that suite.html loads, see `load`) registers cases
// with ZorviTest.test(name, fn), where fn may be async and fails by throwing (`eq` and `near`
// throw on a mismatch), then calls ZorviTest.run(). The runner (zorvi_page_test) reads the
// outcome from window.zorviTestResult. Errors outside the cases count as failures too.
//
// Besides the cases: the waits (`sleep`, `waitFor`), `frame`, which loads the page under test
// into a frame with a scripted `host` (made by `host`, answering in the page's own realm as the
// bridge does), `frameBytes`, the get_frame reply of a test picture, and the input helpers
// (`pointer`, `keydown`, `keyup`, `wheel`, `press`), which send events of the page's realm where
// the engine sends them.
const ZorviTest = (function () {
    'use strict';
    const cases = [];
    const lines = [];
    let stray = 0;
    let started = false;

    function finishEarly() {
        window.zorviTestResult = { passed: 0, failed: stray, lines: lines };
    }

    window.addEventListener('error', function (event) {
        stray += 1;
        lines.push('FAIL uncaught error: ' + event.message);
    });
    window.addEventListener('unhandledrejection', function (event) {
        stray += 1;
        lines.push('FAIL unhandled rejection: ' + event.reason);
    });

    // A suite whose own script broke before it could start the cases reports that at once,
    // rather than leaving the runner to time out.
    window.addEventListener('load', function () {
        if (!started && stray > 0) {
            finishEarly();
        }
    });

    // ---- Cases and checks ----

    function show(value) {
        return value === undefined ? 'undefined' : JSON.stringify(value);
    }

    function eq(actual, expected, what) {
        const a = show(actual);
        const e = show(expected);
        if (a !== e) {
            throw new Error((what ? what + ': ' : '') + 'got ' + a + ', expected ' + e);
        }
    }

    // Each number of `actual` within `tolerance` of the one of `expected` at its place.
    function near(actual, expected, tolerance, what) {
        const off = actual.some((v, i) => Math.abs(v - expected[i]) > tolerance);
        if (off) {
            throw new Error(what + ': got ' + JSON.stringify(actual) + ', expected ' +
                            JSON.stringify(expected) + ' within ' + tolerance);
        }
    }

    const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

    // Resolves once cond() holds, checking every 10 ms; throws when `ms` (5 s unless given) pass
    // first.
    async function waitFor(cond, what, ms) {
        const end = Date.now() + (ms || 5000);
        while (!cond()) {
            if (Date.now() > end) {
                throw new Error('timed out waiting for ' + what);
            }
            await sleep(10);
        }
    }

    function test(name, fn) {
        cases.push({ name: name, fn: fn });
    }

    async function run() {
        started = true;
        let passed = 0;
        let failed = 0;
        for (const c of cases) {
            try {
                await c.fn();
                passed += 1;
                lines.push('ok ' + c.name);
            } catch (e) {
                failed += 1;
                lines.push('FAIL ' + c.name + ': ' + (e && e.message ? e.message : e));
            }
        }
        window.zorviTestResult = { passed: passed, failed: failed + stray, lines: lines };
    }

    // ---- The scripted host ----

    // An answer that the host holds until the test settles the call with call.reply(value) or
    // call.fail(text), or never.
    const hold = Object.freeze({ held: true });

    // An answer that refuses the command with the host's error text.
    function fails(text) {
        return function () {
            throw text;
        };
    }

    const isBytes = (value) => Object.prototype.toString.call(value) === '[object ArrayBuffer]';

    // `value` as the bridge hands it to the page: parsed JSON or an ArrayBuffer of the page's
    // realm.
    function inRealm(win, value) {
        if (value === null || value === undefined || typeof value !== 'object') {
            return value;
        }
        if (isBytes(value)) {
            const copy = new win.Uint8Array(value.byteLength);
            copy.set(new Uint8Array(value));
            return copy.buffer;
        }
        return win.JSON.parse(JSON.stringify(value));
    }

    // The arguments as the host receives them: bytes as they are, JSON as it was when sent.
    function received(args) {
        if (args === undefined) {
            return {};
        }
        return isBytes(args) || ArrayBuffer.isView(args) ? args : JSON.parse(JSON.stringify(args));
    }

    // A host that answers each command from `answers` and records every call. An answer is the
    // reply itself (a JSON value or an ArrayBuffer), `hold`, or a function (args, call) that
    // returns the reply or a promise of it, or throws the error text. A command without an
    // answer is refused as the program refuses it. Every promise and value the page gets is of
    // its own realm; the host serves each document its frame loads, one after the other.
    //   options.monitor: the display id the page is given (0 unless given)
    //   options.timers: record the page's timers in host.timers rather than run them
    //   options.ratio: the device pixel ratio the page sees
    function host(answers, options) {
        const opt = options || {};
        // The shell's own operations that bridge.js calls for the page.
        answers = Object.assign({ 'event:listen': null, 'event:unlisten': null,
                                  'window:close': null, 'window:focus': null,
                                  'window:start_dragging': null }, answers);
        const h = { calls: [], handlers: {}, timers: [], win: null };
        h.sent = (cmd) => h.calls.filter((c) => c.cmd === cmd);
        h.count = (cmd) => h.sent(cmd).length;
        h.last = (cmd) => h.sent(cmd).pop();
        // The names of the calls in order; a subscription names its event.
        h.cmds = () => h.calls.map((c) => c.cmd === 'event:listen' ? c.cmd + ' ' + c.args.event
                                                                      : c.cmd);
        // Sends a host event to the page, as the shell does.
        h.fire = (name, payload) => {
            for (const handler of h.handlers[name] || []) {
                handler(inRealm(h.win, { event: name, id: 1,
                                         payload: payload === undefined ? null : payload }));
            }
        };
        // The recorded timers still to run, those of `ms` if given.
        h.live = (ms) => h.timers.filter((t) => t.live && (ms === undefined || t.ms === ms));
        // Runs the one live timer of `ms`.
        h.runTimer = (ms) => {
            const live = h.live(ms);
            if (live.length !== 1) {
                throw new Error(live.length + ' live timers of ' + ms + ' ms');
            }
            live[0].live = false;
            live[0].fn();
        };

        function invoke(win, cmd, args, invokeOptions) {
            const headers = invokeOptions && invokeOptions.headers;
            const call = { cmd: cmd, args: received(args),
                           headers: headers ? Object.assign({}, headers) : undefined };
            h.calls.push(call);
            return new win.Promise(function (resolve, reject) {
                call.reply = (value) => resolve(inRealm(win, value));
                call.fail = (text) => reject(String(text));
                const answer = answers[cmd];
                if (answer === hold) {
                    return;
                }
                if (answer === undefined) {
                    call.fail('Command ' + cmd + ' not found');
                    return;
                }
                let reply;
                try {
                    reply = typeof answer === 'function' ? answer(call.args, call) : answer;
                } catch (e) {
                    call.fail(e);
                    return;
                }
                if (reply && typeof reply.then === 'function') {
                    reply.then(call.reply, call.fail);
                } else {
                    call.reply(reply === undefined ? null : reply);
                }
            });
        }

        // Called by frame_host.js at the start of each document of the frame, before the page's
        // own scripts.
        h.attach = function (win) {
            h.win = win;
            h.handlers = {};
            if (opt.timers) {
                win.setTimeout = (fn, ms) => {
                    h.timers.push({ fn: fn, ms: ms, live: true });
                    return h.timers.length;
                };
                win.clearTimeout = (id) => {
                    if (h.timers[id - 1]) {
                        h.timers[id - 1].live = false;
                    }
                };
            }
            if (opt.ratio !== undefined) {
                Object.defineProperty(win, 'devicePixelRatio', { get: () => opt.ratio });
            }
            const current = {
                close: () => invoke(win, 'window:close'),
                setFocus: () => invoke(win, 'window:focus'),
                startDragging: () => invoke(win, 'window:start_dragging'),
            };
            const api = {
                invoke: (cmd, args, invokeOptions) => invoke(win, cmd, args, invokeOptions),
                event: {
                    listen(name, handler) {
                        return invoke(win, 'event:listen', { event: name }).then(() => {
                            (h.handlers[name] = h.handlers[name] || []).push(handler);
                            return () => {};
                        });
                    },
                },
                window: { getCurrent: () => current },
            };
            return { api: api, monitor: opt.monitor || 0 };
        };
        return h;
    }

    window.zorviHostFor = (frameElement, win) => frameElement.zorviHost.attach(win);

    // ---- Loading the page under test ----

    let loaded = null;

    // Loads `src` in a frame of width × height logical px whose documents get their scripted
    // `host` (see frame_host.js), in place of the frame loaded before. The fixture gives the
    // frame, its host, its window and document, an `ev` that evaluates in the page and `el`.
    function frame(src, scriptedHost, width, height) {
        if (loaded) {
            loaded.iframe.remove();
        }
        const iframe = document.createElement('iframe');
        iframe.style.width = width + 'px';
        iframe.style.height = height + 'px';
        iframe.zorviHost = scriptedHost;
        iframe.src = src;
        document.body.appendChild(iframe);
        loaded = {
            iframe: iframe,
            host: scriptedHost,
            get win() { return iframe.contentWindow; },
            get doc() { return iframe.contentDocument; },
            ev(expr) { return iframe.contentWindow.eval(expr); },
            el(id) { return iframe.contentDocument.getElementById(id); },
        };
        return loaded;
    }

    // The get_frame reply of a w × h picture: its size as two little-endian 32-bit words, then
    // RGBA rows. Kinds: 'ramp' (red x mod 256, green y mod 256, blue 255: pixel (51, 112) is
    // #3370FF), 'white', 'black', or 'grid' (white with black rows and columns at every multiple
    // of 8).
    function frameBytes(w, h, kind) {
        const bytes = new Uint8Array(8 + w * h * 4);
        const head = new DataView(bytes.buffer);
        head.setUint32(0, w, true);
        head.setUint32(4, h, true);
        for (let i = 8, n = 0; n < w * h; ++n, i += 4) {
            const x = n % w;
            const y = (n - x) / w;
            const line = x % 8 === 0 || y % 8 === 0;
            const v = kind === 'white' ? [255, 255, 255] : kind === 'black' ? [0, 0, 0]
                    : kind === 'grid' ? (line ? [0, 0, 0] : [255, 255, 255])
                    : [x & 255, y & 255, 255];
            bytes[i] = v[0];
            bytes[i + 1] = v[1];
            bytes[i + 2] = v[2];
            bytes[i + 3] = 255;
        }
        return bytes.buffer;
    }

    // ---- Input ----

    const realmOf = (node) => (node.ownerDocument || node).defaultView;

    // A mouse event of `type` on `target`; answers the event, so a test can read whether the
    // page took its default.
    function pointer(target, type, init) {
        const e = new (realmOf(target).MouseEvent)(type, Object.assign(
            { bubbles: true, cancelable: true, button: 0 }, init));
        target.dispatchEvent(e);
        return e;
    }

    function keyEvent(type, doc, init) {
        const e = new (realmOf(doc).KeyboardEvent)(type, Object.assign(
            { bubbles: true, cancelable: true }, init));
        (doc.activeElement || doc.body).dispatchEvent(e);
        return e;
    }

    // Key events sent where the engine sends them: to the focused element of `doc`.
    const keydown = (doc, init) => keyEvent('keydown', doc, init);
    const keyup = (doc, init) => keyEvent('keyup', doc, init);

    function wheel(target, init) {
        const e = new (realmOf(target).WheelEvent)('wheel', Object.assign(
            { bubbles: true, cancelable: true, deltaMode: 0 }, init));
        target.dispatchEvent(e);
        return e;
    }

    // A press and click of `el` with the default a real press would have; answers whether the
    // page prevented the press's default (which keeps the focus where it was).
    function press(el) {
        const down = pointer(el, 'mousedown', {});
        el.click();
        return down.defaultPrevented;
    }

    // ---- The suite document ----

    // Runs the suite that tests/pages/suite.html names in its query: "?<suite>[&<flag>...]",
    // the suite a module path relative to tests/pages or absolute from the root.
    function load() {
        const suite = location.search.slice(1).split('&')[0];
        const script = document.createElement('script');
        script.type = 'module';
        script.src = new URL(suite, location.href).href;
        script.addEventListener('error', function () {
            stray += 1;
            lines.push('FAIL cannot load the suite ' + suite + ' or a module it imports');
            finishEarly();
        });
        // The module runs after the document's load event: a suite that broke on the way
        // reports here.
        script.addEventListener('load', function () {
            if (!started && stray > 0) {
                finishEarly();
            }
        });
        document.body.appendChild(script);
    }

    // The flags after the suite's name in the query.
    const flags = () => location.search.slice(1).split('&').slice(1);

    return {
        test: test, eq: eq, near: near, run: run, sleep: sleep, waitFor: waitFor,
        host: host, hold: hold, fails: fails, frame: frame, frameBytes: frameBytes,
        pointer: pointer, keydown: keydown, keyup: keyup, wheel: wheel, press: press,
        load: load, flags: flags,
    };
})();
