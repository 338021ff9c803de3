// The overlay page's own script time per pointer event, in the engine: a breakdown beside the
// benchmark from outside (latency.sh), not a result. Each figure is the mean over a loop of
// events dispatched one after another (performance.now has 1 ms steps), then the mean time from
// an event to the second animation frame after it, which holds the engine's paint.
// Run: bench/overlay_script_times.sh <build folder>
import { openOverlay, mouse, drag } from '/tests/pages/overlay_fixture.js';

const { test, run, flags } = ZorviTest;
const N = 40;
const FRAMES = 6;

function frames2(win) {
    return new Promise((resolve) => win.requestAnimationFrame(() =>
        win.requestAnimationFrame(() => resolve())));
}

// The mean time per event of `step` dispatched N times in a row, then the same with the
// canvas read back after each event (which waits for its drawing to be done), then the
// mean time from an event to the second animation frame after it.
async function measure(page, label, step) {
    const c = page.el('c').getContext('2d');
    let t0 = performance.now();
    for (let i = 0; i < N; ++i) {
        step(i);
    }
    const script = (performance.now() - t0) / N;
    t0 = performance.now();
    for (let i = 0; i < N; ++i) {
        step(N + i);
        c.getImageData(0, 0, 1, 1);
    }
    const drawn = (performance.now() - t0) / N;
    await frames2(page.win);
    t0 = performance.now();
    for (let i = 0; i < FRAMES; ++i) {
        step(2 * N + i);
        await frames2(page.win);
    }
    const painted = (performance.now() - t0) / FRAMES;
    // The share of the frame repainted per event, where the page paints by rectangles.
    let share = '';
    const paint = page.win.paintRect;
    if (typeof paint === 'function') {
        let area = 0;
        page.win.paintRect = (g, r) => {
            area += r.w * r.h;
            paint(g, r);
        };
        for (let i = 0; i < N; ++i) {
            step(3 * N + i);
        }
        page.win.paintRect = paint;
        const frame = page.ev('W * H');
        share = ', repainted ' + (100 * area / N / frame).toFixed(1) + ' % of the frame';
    }
    const line = label + ': script ' + script.toFixed(2) + ' ms, drawn ' + drawn.toFixed(2) +
                 ' ms, to second frame ' + painted.toFixed(1) + ' ms' + share;
    console.log(line);
    window.zorviTimes = (window.zorviTimes || []).concat([line]);
}

// One size a run (the flag after the suite, 1920x1080 unless given), to stay within the
// runner's time.
const size = (flags()[0] || '1920x1080').split('x').map(Number);
for (const [fw, fh] of [size]) {
    test(fw + 'x' + fh, async () => {
        const vw = fw;
        const vh = fh;
        const page = await openOverlay({ fw: fw, fh: fh, vw: vw, vh: vh, frame: 'ramp' });
        await measure(page, fw + ' magnifier move', (i) =>
            mouse(page, 'mousemove', 200 + (i % 300), 200 + (i % 200)));
        mouse(page, 'mousedown', 100, 100);
        await measure(page, fw + ' rubber band', (i) =>
            mouse(page, 'mousemove', 600 + (i % 300), 400 + (i % 200)));
        mouse(page, 'mouseup', 900, 600);
        // Ten rectangles on the selection.
        page.button('rect').click();
        for (let k = 0; k < 10; ++k) {
            drag(page, [[150 + 60 * k, 150], [190 + 60 * k, 400]]);
        }
        page.button('rect').click();
        mouse(page, 'mousedown', 500, 500);
        await measure(page, fw + ' selection move, 10 annotations', (i) =>
            mouse(page, 'mousemove', 500 + (i % 100), 500 + (i % 50)));
        mouse(page, 'mouseup', 500, 500);
        const s = JSON.parse(page.ev('JSON.stringify(sel)'));
        const cx = s.x + s.w;
        const cy = s.y + s.h;
        mouse(page, 'mousedown', cx, cy);
        await measure(page, fw + ' handle resize, 10 annotations', (i) =>
            mouse(page, 'mousemove', cx + (i % 100), cy + (i % 50)));
        mouse(page, 'mouseup', cx, cy);
    });
}
run().then(() => {
    const result = window.zorviTestResult;
    result.lines = (window.zorviTimes || []).concat(result.lines);
});
