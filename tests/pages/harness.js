// A small test harness for pages in the real engine. A test page registers cases with
// ZorviTest.test(name, fn), where fn may be async and fails by throwing (ZorviTest.eq throws on a
// mismatch), then calls ZorviTest.run(). The runner (zorvi_page_test) reads the outcome from
// window.zorviTestResult. Errors outside the cases count as failures too.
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

    return { test: test, eq: eq, run: run };
})();
