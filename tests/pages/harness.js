// A small test harness for pages in the real engine. A test page registers cases with
// ZorviTest.test(name, fn), where fn may be async and fails by throwing (ZorviTest.eq throws on a
// mismatch), then calls ZorviTest.run(). The runner (zorvi_page_test) reads the outcome from
// window.zorviTestResult. Errors outside the cases count as failures too. `sleep` and `waitFor`
// are the waits that the cases share, `frame` loads the page under test.
const ZorviTest = (function () {
    'use strict';
    const cases = [];
    const lines = [];
    let stray = 0;
    let started = false;

    window.addEventListener('error', function (event) {
        stray += 1;
        lines.push('FAIL uncaught error: ' + event.message);
    });
    window.addEventListener('unhandledrejection', function (event) {
        stray += 1;
        lines.push('FAIL unhandled rejection: ' + event.reason);
    });

    // A page whose own script broke before it could start the cases reports that at once, rather
    // than leaving the runner to time out.
    window.addEventListener('load', function () {
        if (!started && stray > 0) {
            window.zorviTestResult = { passed: 0, failed: stray, lines: lines };
        }
    });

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

    let loaded = null;

    // Loads `src` in a frame of width × height logical px whose page finds its scripted `host`
    // as frameElement.zorviHost, in place of the frame loaded before. The fixture gives the
    // frame, its host, its window and document, an `ev` that evaluates in the page and `el`.
    function frame(src, host, width, height) {
        if (loaded) {
            loaded.iframe.remove();
        }
        const iframe = document.createElement('iframe');
        iframe.style.width = width + 'px';
        iframe.style.height = height + 'px';
        iframe.zorviHost = host;
        iframe.src = src;
        document.body.appendChild(iframe);
        loaded = {
            iframe: iframe,
            host: host,
            get win() { return iframe.contentWindow; },
            get doc() { return iframe.contentDocument; },
            ev(expr) { return iframe.contentWindow.eval(expr); },
            el(id) { return iframe.contentDocument.getElementById(id); },
        };
        return loaded;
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

    return { test: test, eq: eq, run: run, sleep: sleep, waitFor: waitFor, frame: frame };
})();
