// The overlay page: start-up, selection, placement, magnifier, mode bar, keys and finishing.
import { openOverlay, mouse, drag, key } from './overlay_fixture.js';

const { test, eq, run, sleep, waitFor } = ZorviTest;

let current = null;

// The overlay page over a ramp picture for display 7 (see openOverlay).
async function open(options) {
    current = await openOverlay(Object.assign({ frame: 'ramp', monitor: 7 }, options));
    return current;
}

// ---- Start-up ----

test('start-up subscribes, fetches, configures and reports ready in that order', async () => {
    const page = await open({ fw: 800, fh: 600 });
    await sleep(50);
    eq(page.host.cmds(), ['event:listen zorvi://reset', 'event:listen zorvi://frame', 'get_frame',
                        'get_config', 'overlay_ready'], 'commands');
    eq(page.host.calls[2].args, { monitor: 7 }, 'get_frame arguments');
    const ready = page.host.last('overlay_ready').args;
    eq(ready.monitor, 7, 'monitor');
    eq(Number.isInteger(ready.fetchMs) && ready.fetchMs >= 0, true, 'fetchMs whole');
    eq(Number.isInteger(ready.drawMs) && ready.drawMs >= 0, true, 'drawMs whole');
    eq([page.el('c').width, page.el('c').height, page.ev('sx')], [800, 600, 2], 'canvas and scale');
    eq([page.el('c').clientWidth, page.el('c').clientHeight], [400, 300], 'canvas layout');
    eq(page.el('magc').width, 220, 'magnifier canvas side');
});

test('a page loaded without a capture waits for the frame event, then fetches again', async () => {
    const page = await open({ frames: ['fail', 'ok'], wait: false });
    await waitFor(() => page.host.count('get_frame') === 1, 'first get_frame');
    await sleep(150);
    eq(page.host.count('get_frame'), 1, 'no retry before the event');
    eq(page.host.count('overlay_ready'), 0, 'not ready before the event');
    page.host.fire('zorvi://frame', 7);
    await waitFor(() => page.host.count('overlay_ready') === 1, 'overlay_ready');
    eq(page.host.cmds(), ['event:listen zorvi://reset', 'event:listen zorvi://frame', 'get_frame',
                        'get_frame', 'get_config', 'overlay_ready'], 'commands');
});

test('a frame event that comes before the first request has failed is not lost', async () => {
    const early = () => {
        current.host.fire('zorvi://frame', 7);
        return Promise.reject('没有进行中的截图');
    };
    const page = await open({ frames: [early, 'ok'], wait: false });
    await waitFor(() => page.host.count('overlay_ready') === 1,
                  'overlay_ready without a second event');
    eq(page.host.count('get_frame'), 2, 'get_frame calls');
});

test('a second failed frame request ends the start-up', async () => {
    const page = await open({ frames: ['fail', 'fail'], wait: false });
    await waitFor(() => page.host.count('get_frame') === 1, 'first get_frame');
    page.host.fire('zorvi://frame', 7);
    await waitFor(() => page.host.count('get_frame') === 2, 'second get_frame');
    await sleep(150);
    eq(page.host.count('get_frame'), 2, 'no third attempt');
    eq(page.host.count('get_config'), 0, 'no configuration request');
    eq(page.host.count('overlay_ready'), 0, 'no overlay_ready');
});

test('a reset reloads the page, which fetches the frame again without a selection', async () => {
    const page = await open();
    drag(page, [[10, 10], [100, 100]]);
    eq(page.sel(), { x: 10, y: 10, w: 90, h: 90 }, 'selection before');
    page.host.fire('zorvi://reset');
    await waitFor(() => page.host.count('overlay_ready') === 2, 'second overlay_ready');
    eq(page.host.count('get_frame'), 2, 'frame fetched again');
    eq(page.sel(), null, 'selection after');
});

test('the configuration sets the language, the mode bar and the magnifier', async () => {
    const rows = [
        { name: 'no configuration', lang: 'en', shot: 'Screenshot',
          modes: 'flex', mag: true },
        { name: 'chinese, both off', lang: 'zh-CN', shot: '截图', modes: 'none', mag: false,
          config: { general: { language: 'zh' },
                    capture: { mode_bar: false, magnifier: false } } },
        { name: 'regional code is english', lang: 'en', shot: 'Screenshot', modes: 'flex',
          mag: true, config: { general: { language: 'zh-CN' }, capture: {} } },
    ];
    for (const row of rows) {
        const page = await open({ config: row.config });
        eq(page.doc.documentElement.lang, row.lang, row.name + ': document language');
        eq(page.doc.querySelector('#modes button').textContent, row.shot, row.name + ': mode text');
        eq(page.el('modes').style.display, row.modes, row.name + ': mode bar');
        mouse(page, 'mousemove', 50, 50);
        eq(page.visible('mag'), row.mag, row.name + ': magnifier');
    }
});

// ---- Selection ----

test('creating a selection', async () => {
    const rows = [
        { name: 'a 2 x 2 drag is kept', from: [10, 10], to: [12, 12],
          want: { x: 10, y: 10, w: 2, h: 2 } },
        { name: 'a 1 px wide drag is dropped', from: [10, 10], to: [11, 80], want: null },
        { name: 'a 1 px high drag is dropped', from: [10, 10], to: [90, 11], want: null },
        { name: 'a click leaves no selection', from: [10, 10], to: [10, 10], want: null },
        { name: 'a drag up and left is normalised', from: [50, 60], to: [20, 30],
          want: { x: 20, y: 30, w: 30, h: 30 } },
        { name: 'a drag past the frame stops at its edge', from: [300, 200], to: [450, 350],
          want: { x: 300, y: 200, w: 100, h: 100 } },
    ];
    for (const row of rows) {
        const page = await open();
        drag(page, [row.from, row.to]);
        eq(page.sel(), row.want, row.name);
        if (row.want === null) {
            eq(page.visible('mag'), true, row.name + ': magnifier back');
            eq(page.visible('tb'), false, row.name + ': no toolbar');
        } else {
            eq(page.visible('mag'), false, row.name + ': magnifier hidden');
            eq(page.visible('tb'), true, row.name + ': toolbar shown');
        }
    }
});

test('the release point is where a gesture ends, even without a move to it', async () => {
    // The engine can hand over a release before the move that came just ahead of it.
    const rows = [
        { name: 'creating: the last move lags behind the release', press: [10, 10],
          moves: [[40, 30]], up: [60, 50], want: { x: 10, y: 10, w: 50, h: 40 } },
        { name: 'creating: a release with no move at all', press: [10, 10], moves: [],
          up: [30, 25], want: { x: 10, y: 10, w: 20, h: 15 } },
        { name: 'moving: the release point places the selection', select: true,
          press: [150, 140], moves: [[160, 150]], up: [170, 160],
          want: { x: 120, y: 120, w: 100, h: 80 } },
    ];
    for (const row of rows) {
        const page = await open();
        if (row.select) {
            drag(page, [[100, 100], [200, 180]]);
        }
        mouse(page, 'mousedown', row.press[0], row.press[1]);
        for (const m of row.moves) {
            mouse(page, 'mousemove', m[0], m[1]);
        }
        mouse(page, 'mouseup', row.up[0], row.up[1]);
        eq(page.sel(), row.want, row.name);
    }
});

test('moving and resizing the selection', async () => {
    // Each row starts from the selection (100, 100, 100, 80) in a 400 x 300 frame.
    const rows = [
        { name: 'the w handle dragged past the right edge flips',
          press: [100, 140], moves: [[250, 140]], want: { x: 200, y: 100, w: 50, h: 80 } },
        { name: 'the flipped w handle keeps setting the right edge',
          press: [100, 140], moves: [[250, 140], [260, 150]],
          want: { x: 200, y: 100, w: 60, h: 80 } },
        { name: 'a move stops at the top-left edges', press: [150, 140], moves: [[10, 10]],
          want: { x: 0, y: 0, w: 100, h: 80 } },
        { name: 'a move stops at the bottom-right edges', press: [150, 140],
          moves: [[390, 290]], want: { x: 300, y: 220, w: 100, h: 80 } },
        { name: 'resizing clamps the pointer to the frame', press: [200, 180],
          moves: [[500, 400]], want: { x: 100, y: 100, w: 300, h: 200 } },
        { name: 'the n handle only moves the top edge', press: [150, 100],
          moves: [[10, 50]], want: { x: 100, y: 50, w: 100, h: 130 } },
        { name: 'a press outside starts a new selection', press: [20, 20],
          moves: [[60, 50]], want: { x: 20, y: 20, w: 40, h: 30 } },
    ];
    for (const row of rows) {
        const page = await open();
        drag(page, [[100, 100], [200, 180]]);
        mouse(page, 'mousedown', row.press[0], row.press[1]);
        for (const m of row.moves) {
            mouse(page, 'mousemove', m[0], m[1]);
        }
        const last = row.moves[row.moves.length - 1];
        mouse(page, 'mouseup', last[0], last[1]);
        eq(page.sel(), row.want, row.name);
    }
});

test('at scale 2 the first handle in order within 8 logical px wins', async () => {
    const page = await open({ fw: 800, fh: 600 });
    drag(page, [[10, 10], [20, 25]]);
    eq(page.sel(), { x: 20, y: 20, w: 20, h: 30 }, 'selection in physical px');
    // Logical (17, 10) is 14 physical px from nw and 4 from n: nw comes first.
    mouse(page, 'mousedown', 17, 10);
    eq(page.ev('drag.kind + " " + drag.handle'), 'resize nw', 'handle taken');
    mouse(page, 'mousemove', 5, 5);
    mouse(page, 'mouseup', 5, 5);
    eq(page.sel(), { x: 10, y: 10, w: 30, h: 40 }, 'resized');
});

test('a page the engine zooms by the monitor DPI selects whole frame pixels', async () => {
    // A 1280 x 720 display of 103 DPI: the engine zooms the page by 1.0776, so it is 1187 CSS px
    // wide and gives whole CSS px client positions; the screen positions stay whole pixels.
    const page = await open({ vw: 1187, vh: 668, fw: 1280, fh: 720 });
    const view = page.doc.defaultView;
    const at = (type, client, frame) => mouse(page, type, client[0], client[1], {
        screenX: view.screenX + frame[0], screenY: view.screenY + frame[1] });
    at('mousedown', [315, 185], [340, 200]);
    at('mousemove', [528, 343], [570, 370]);
    at('mouseup', [528, 343], [570, 370]);
    eq(page.sel(), { x: 340, y: 200, w: 230, h: 170 }, 'selection from the screen positions');
    // Where the screen position names another point (no known screen origin), the client one.
    page.ev('sel = null');
    drag(page, [[315, 185], [528, 343]]);
    eq(page.sel(), { x: 340, y: 199, w: 229, h: 171 }, 'selection from the client positions');
});

test('the cursor follows the handles and the selection', async () => {
    const page = await open();
    drag(page, [[100, 100], [200, 180]]);
    const rows = [
        ['nw', 100, 100, 'nwse-resize'], ['n', 150, 100, 'ns-resize'],
        ['ne', 200, 100, 'nesw-resize'], ['e', 200, 140, 'ew-resize'],
        ['se', 205, 185, 'nwse-resize'], ['s', 150, 180, 'ns-resize'],
        ['sw', 100, 180, 'nesw-resize'], ['w', 96, 140, 'ew-resize'],
        ['inside', 150, 140, 'move'], ['outside', 20, 20, 'crosshair'],
    ];
    for (const [name, x, y, want] of rows) {
        mouse(page, 'mousemove', x, y);
        eq(page.el('c').style.cursor, want, name);
    }
});

test('a right click drops the selection, a second one cancels', async () => {
    const page = await open();
    drag(page, [[100, 100], [200, 180]]);
    eq(page.el('modes').style.display, 'none', 'mode bar hidden with a selection');
    const first = mouse(page, 'contextmenu', 150, 140, { button: 2 });
    eq(first.defaultPrevented, true, 'system menu suppressed');
    eq(page.sel(), null, 'selection dropped');
    eq(page.el('modes').style.display, 'flex', 'mode bar back');
    eq(page.visible('mag'), true, 'magnifier back');
    eq(page.host.count('cancel_capture'), 0, 'not cancelled yet');
    mouse(page, 'contextmenu', 150, 140, { button: 2 });
    eq(page.host.count('cancel_capture'), 1, 'cancelled');
    eq(page.ev('busy'), true, 'busy');
});

test('a double click finishes only inside the selection', async () => {
    const page = await open();
    drag(page, [[100, 100], [200, 180]]);
    mouse(page, 'dblclick', 20, 20);
    await sleep(50);
    eq(page.host.count('finish_capture'), 0, 'outside');
    mouse(page, 'dblclick', 150, 140);
    await waitFor(() => page.host.count('finish_capture') === 1, 'finish');
    eq(page.host.last('finish_capture').headers['x-action'], 'copy', 'action');
});

// ---- Placement ----

test('toolbar placement', async () => {
    const page = await open();
    const place = page.win.placeToolbar;
    // Toolbar 300 x 40 in an 800 x 600 window.
    const rows = [
        ['under the selection', { x: 100, y: 100, w: 200, h: 100 }, null, { left: 50, top: 208 }],
        ['bottom edge 52 px above the window bottom stays under',
         { x: 100, y: 448, w: 200, h: 100 }, null, { left: 50, top: 556 }],
        ['bottom edge 51 px above the window bottom goes above',
         { x: 100, y: 449, w: 200, h: 100 }, null, { left: 50, top: 401 }],
        ['the whole display puts it inside, 8 above the bottom edge',
         { x: 0, y: 0, w: 800, h: 600 }, null, { left: 250, top: 552 }],
        ['at the left edge', { x: 0, y: 100, w: 100, h: 50 }, null, { left: 4, top: 158 }],
        ['at the right edge', { x: 700, y: 100, w: 100, h: 50 }, null, { left: 496, top: 158 }],
        ['a manual position is clamped too', { x: 0, y: 0, w: 10, h: 10 },
         { left: 790, top: 590 }, { left: 496, top: 556 }],
    ];
    for (const [name, l, manual, want] of rows) {
        eq(JSON.parse(JSON.stringify(place(l, 300, 40, 800, 600, manual))), want, name);
    }
    eq(place({ x: 0, y: 0, w: 100, h: 50 }, 300, 40, 200, 600, null).left, 4,
       'a window narrower than the toolbar');
});

test('size label and magnifier placement', async () => {
    const page = await open();
    const label = (l) => JSON.parse(JSON.stringify(page.win.placeSizeLabel(l, 60, 800)));
    eq(label({ x: 100, y: 100 }), { left: 100, top: 74 }, 'above the selection');
    eq(label({ x: 100, y: 30 }), { left: 100, top: 4 }, '30 px below the top stays above');
    eq(label({ x: 100, y: 29 }), { left: 100, top: 33 }, '29 px below the top goes inside');
    eq(label({ x: 780, y: 100 }).left, 736, 'right edge');
    eq(label({ x: 0, y: 100 }).left, 4, 'left edge');
    const mag = (x, y, vh) => JSON.parse(JSON.stringify(page.win.placeMag(x, y, 170, 800, vh)));
    eq(mag(100, 100, 600), { left: 116, top: 116 }, 'right of and under the pointer');
    eq(mag(750, 100, 600), { left: 624, top: 116 }, 'left of the pointer near the right edge');
    eq(mag(100, 500, 600), { left: 116, top: 314 }, 'above the pointer near the bottom');
    eq(mag(10, 100, 200), { left: 26, top: 4 }, 'never above the window');
});

test('sub-toolbar placement', async () => {
    const page = await open();
    const place = (bc, tbTop) =>
        JSON.parse(JSON.stringify(page.win.placeSub(bc, 200, 36, tbTop, 40, 800, 600)));
    eq(place(300, 100), { left: 200, top: 150, up: false, arrow: 100 }, 'under the toolbar');
    eq(place(300, 540), { left: 200, top: 494, up: true, arrow: 100 }, 'above it near the bottom');
    eq(place(50, 100), { left: 4, top: 150, up: false, arrow: 46 }, 'at the left edge');
    eq(place(790, 100), { left: 596, top: 150, up: false, arrow: 194 }, 'at the right edge');
});

test('the whole-display selection places the bars inside the window', async () => {
    const page = await open();
    drag(page, [[0, 0], [400, 300]]);
    eq(page.sel(), { x: 0, y: 0, w: 400, h: 300 }, 'selection');
    const tb = page.el('tb');
    eq(tb.offsetHeight, 40, 'toolbar height');
    eq(tb.style.top, '252px', 'toolbar inside, 8 above the bottom');
    eq(page.el('size').style.top, '4px', 'size label inside');
    eq(page.el('size').textContent, '400 * 300', 'size text');
});

test('the grip drags the toolbar until a new selection', async () => {
    const page = await open({ vw: 800, vh: 600, fw: 800, fh: 600 });
    drag(page, [[100, 50], [200, 100]]);
    const tb = page.el('tb');
    eq(tb.style.top, '108px', 'under the selection');
    // The grip sits at the bar's padding, so a press 2 px into it is 6 px into the bar.
    const r = tb.querySelector('.grip').getBoundingClientRect();
    const press = new page.win.MouseEvent('mousedown', { bubbles: true, cancelable: true,
                                                       button: 0, clientX: r.left + 2,
                                                       clientY: r.top + 2 });
    tb.querySelector('.grip').dispatchEvent(press);
    eq(press.defaultPrevented, true, 'the grip takes no focus');
    mouse(page, 'mousemove', 60, 200);
    mouse(page, 'mouseup', 60, 200);
    eq(page.sel(), { x: 100, y: 50, w: 100, h: 50 }, 'selection unchanged');
    eq([tb.style.left, tb.style.top], ['54px', '194px'], 'toolbar follows the pointer');
    mouse(page, 'mousedown', 150, 75);
    mouse(page, 'mousemove', 160, 85);
    mouse(page, 'mouseup', 160, 85);
    eq(page.sel(), { x: 110, y: 60, w: 100, h: 50 }, 'selection moved');
    eq([tb.style.left, tb.style.top], ['54px', '194px'], 'kept after a move');
    drag(page, [[300, 20], [350, 60]]);
    eq(page.ev('tbManual'), null, 'forgotten on a new selection');
    eq(tb.style.top, '68px', 'under the new selection');
});

// ---- Magnifier and mode bar ----

test('the magnifier shows the pixel, its colour forms and the window off the frame', async () => {
    const page = await open({ vw: 400, vh: 400, fw: 400, fh: 400 });
    mouse(page, 'mousemove', 51, 112);
    const lines = () => [...page.el('magInfo').children].map((d) => d.textContent);
    eq(lines(), ['X 51, Y 112', 'HEX #3370FF', 'Ctrl+C copy color', 'Shift → RGB'], 'hex');
    eq([page.el('mag').style.left, page.el('mag').style.top], ['67px', '128px'], 'position');
    key(page, 'Shift', { shiftKey: true });
    eq(lines()[1], 'RGB 51,112,255', 'rgb line');
    eq(lines()[3], 'Shift → HEX', 'toggle line');
    key(page, 'Shift', { shiftKey: true, repeat: true });
    eq(lines()[1], 'RGB 51,112,255', 'an auto-repeat does not switch');
    mouse(page, 'mousemove', 0, 0);
    const m = page.el('magc').getContext('2d');
    eq([...m.getImageData(3, 3, 1, 1).data], [0x1c, 0x1c, 0x20, 255], 'off the frame');
    eq([...m.getImageData(106, 106, 1, 1).data], [7, 7, 255, 255], 'frame pixel (7, 7)');
});

// The fonts the page asks for first are not on Linux: the ones that are must keep the
// widest lines inside the 110 px box, in both languages.
test('the magnifier lines fit their box with three-digit channels', async () => {
    for (const language of ['en', 'zh']) {
        const page = await open({ vw: 400, vh: 400, fw: 400, fh: 400,
                                config: { general: { language: language }, capture: {} } });
        mouse(page, 'mousemove', 255, 255);
        key(page, 'Shift', { shiftKey: true });
        const info = page.el('magInfo');
        eq(info.children[1].textContent, 'RGB 255,255,255', language + ': widest rgb line');
        for (const line of info.children) {
            const inner = info.clientWidth - 10; // 5 px padding on each side
            if (!(line.scrollWidth <= inner)) {
                throw new Error(language + ': "' + line.textContent + '" is ' +
                                line.scrollWidth + ' px wide, the box ' + inner + ' px');
            }
        }
    }
});

test('shift during creation keeps the colour format', async () => {
    const page = await open();
    mouse(page, 'mousedown', 10, 10);
    mouse(page, 'mousemove', 40, 40);
    key(page, 'Shift', { shiftKey: true });
    eq(page.ev('colorFmt'), 'hex', 'format');
    mouse(page, 'mouseup', 40, 40);
});

test('the mode bar', async () => {
    const page = await open();
    const buttons = [...page.el('modes').querySelectorAll('button')];
    eq(buttons.map((b) => b.textContent),
       ['Screenshot', 'Scrollshot', 'Record screen', 'Image to text'], 'buttons');
    eq(buttons[2].title, 'Not available yet', 'tooltip');
    buttons[2].click();
    eq(page.el('hint').textContent, 'Record screen is not available yet', 'hint');
    eq(page.ev('mode'), 'shot', 'mode unchanged');
    buttons[3].click();
    eq(page.ev('mode'), 'ocr', 'ocr mode');
    eq(buttons.map((b) => b.classList.contains('active')), [false, false, false, true], 'active');
});

test('in text mode a new selection starts text extraction when it is released', async () => {
    const page = await open();
    let runs = 0;
    page.win.runOcr = () => {
        runs += 1;
    };
    drag(page, [[10, 10], [60, 60]]);
    eq(runs, 0, 'screenshot mode');
    mouse(page, 'contextmenu', 30, 30, { button: 2 });
    page.el('modes').querySelector('button[data-id="ocr"]').click();
    mouse(page, 'mousedown', 10, 10);
    mouse(page, 'mousemove', 60, 60);
    eq(runs, 0, 'not while creating');
    mouse(page, 'mouseup', 60, 60);
    eq(runs, 1, 'on the release');
    eq(page.el('modes').style.display, 'none', 'mode bar hidden with a selection');
    drag(page, [[100, 100], [101, 150]]);
    eq(runs, 1, 'not for a dropped selection');
});

// ---- Keyboard ----

test('key rules in their order', async () => {
    const page = await open();
    const rule = page.win.keyRule;
    const none = { editing: false, inField: false, hasSel: false };
    const withSel = { editing: false, inField: false, hasSel: true };
    const rows = [
        ['Escape in the editor', { key: 'Escape' }, { editing: true, hasSel: true }, 'commitEditor'],
        ['meta+Enter in the editor', { key: 'Enter', metaKey: true }, { editing: true }, 'commitEditor'],
        ['Enter in the editor', { key: 'Enter' }, { editing: true }, 'leave'],
        ['Escape in a field', { key: 'Escape' }, { inField: true }, 'leaveField'],
        ['a letter in a field', { key: 's', ctrlKey: true }, { inField: true }, 'leave'],
        ['Shift without a selection', { key: 'Shift', shiftKey: true }, none, 'toggleFormat'],
        ['Shift repeating', { key: 'Shift', repeat: true }, none, 'none'],
        ['Shift with a selection', { key: 'Shift' }, withSel, 'none'],
        ['Ctrl+C without a selection', { key: 'c', ctrlKey: true }, none, 'copyColor'],
        ['Meta+Shift+C without a selection', { key: 'C', metaKey: true, shiftKey: true }, none,
         'copyColor'],
        ['Ctrl+C with a selection', { key: 'c', ctrlKey: true }, withSel, 'finishCopy'],
        ['Escape', { key: 'Escape' }, withSel, 'escape'],
        ['Enter', { key: 'Enter' }, none, 'finishCopy'],
        ['Ctrl+Z', { key: 'z', ctrlKey: true }, withSel, 'undo'],
        ['Ctrl+Shift+Z', { key: 'Z', ctrlKey: true, shiftKey: true }, withSel, 'redo'],
        ['Meta+S', { key: 's', metaKey: true }, withSel, 'finishSave'],
        ['a plain C', { key: 'c' }, withSel, 'none'],
    ];
    for (const [name, e, st, want] of rows) {
        eq(rule(e, Object.assign({ editing: false, inField: false, hasSel: false }, st)), want, name);
    }
});

test('Escape closes an open text panel first, then cancels', async () => {
    const page = await open();
    drag(page, [[100, 100], [200, 180]]);
    page.ev('ocrOpen = true');
    eq(key(page, 'Escape').defaultPrevented, true, 'prevented');
    eq(page.ev('ocrOpen'), false, 'panel closed');
    eq(page.host.count('cancel_capture'), 0, 'not cancelled');
    key(page, 'Escape');
    eq(page.host.count('cancel_capture'), 1, 'cancelled');
    key(page, 'Escape');
    eq(page.host.count('cancel_capture'), 1, 'a busy page sends no second cancel');
});

test('meta+C copies the colour without a selection', async () => {
    const rows = [
        { name: 'before any pointer move', moves: [], keys: [], mods: { metaKey: true },
          want: null },
        { name: 'hex with Meta', moves: [[51, 112]], keys: [], mods: { metaKey: true },
          want: '#3370FF', hint: 'Copied #3370FF' },
        { name: 'rgb with Control after Shift', moves: [[51, 112]], keys: ['Shift'],
          mods: { ctrlKey: true }, want: 'rgb(51, 112, 255)', hint: 'Copied rgb(51, 112, 255)' },
        { name: 'a refused copy', moves: [[51, 112]], keys: [], mods: { ctrlKey: true },
          clipboard: '打开剪贴板失败', want: '#3370FF', hint: 'Copy failed: 打开剪贴板失败' },
    ];
    for (const row of rows) {
        const page = await open({ clipboard: row.clipboard });
        for (const [x, y] of row.moves) {
            mouse(page, 'mousemove', x, y);
        }
        for (const k of row.keys) {
            key(page, k, { shiftKey: true });
        }
        eq(key(page, 'c', row.mods).defaultPrevented, true, row.name + ': prevented');
        await sleep(30);
        const copy = page.host.last('set_clipboard_text');
        eq(copy ? copy.args.text : null, row.want, row.name + ': copied text');
        if (row.hint) {
            eq(page.el('hint').textContent, row.hint, row.name + ': hint');
        }
        eq(page.host.count('finish_capture'), 0, row.name + ': no finish');
    }
});

test('finishing keys with and without a selection', async () => {
    const rows = [
        { name: 'Enter without a selection', key: 'Enter', mods: {}, select: false, want: null },
        { name: 'meta+S without a selection', key: 's', mods: { metaKey: true }, select: false,
          want: null },
        { name: 'Enter', key: 'Enter', mods: {}, select: true, want: 'copy' },
        { name: 'meta+C', key: 'c', mods: { metaKey: true }, select: true, want: 'copy' },
        { name: 'ctrl+S', key: 'S', mods: { ctrlKey: true }, select: true, want: 'save' },
    ];
    for (const row of rows) {
        const page = await open();
        if (row.select) {
            drag(page, [[100, 100], [200, 180]]);
        }
        eq(key(page, row.key, row.mods).defaultPrevented, true, row.name + ': prevented');
        if (row.want) {
            await waitFor(() => page.host.count('finish_capture') > 0, row.name);
        } else {
            await sleep(80);
        }
        const sent = page.host.last('finish_capture');
        eq(sent ? sent.headers['x-action'] : null, row.want, row.name);
    }
});

test('a finishing key during a gesture waits for its release', async () => {
    // The engine may hand the page a key typed just after the release before that release
    // and the moves ahead of it.
    const rows = [
        { name: 'Enter while creating', key: 'Enter', mods: {}, up: [200, 180],
          want: { action: 'copy', w: '100', h: '80' } },
        { name: 'ctrl+S while creating', key: 's', mods: { ctrlKey: true }, up: [150, 130],
          want: { action: 'save', w: '50', h: '30' } },
        { name: 'Enter while moving the selection', select: true, key: 'Enter', mods: {},
          press: [150, 140], up: [170, 160], want: { action: 'copy', x: '120', y: '120' } },
        { name: 'a release that leaves no selection', key: 'Enter', mods: {}, up: [101, 101],
          want: null },
    ];
    for (const row of rows) {
        const page = await open();
        if (row.select) {
            drag(page, [[100, 100], [200, 180]]);
        }
        const press = row.press || [100, 100];
        mouse(page, 'mousedown', press[0], press[1]);
        mouse(page, 'mousemove', press[0] + 20, press[1] + 10);
        eq(key(page, row.key, row.mods).defaultPrevented, true, row.name + ': prevented');
        await sleep(80);
        eq(page.host.count('finish_capture'), 0, row.name + ': nothing before the release');
        mouse(page, 'mouseup', row.up[0], row.up[1]);
        if (row.want === null) {
            await sleep(80);
            eq(page.host.count('finish_capture'), 0, row.name);
            continue;
        }
        await waitFor(() => page.host.count('finish_capture') === 1, row.name + ': finished');
        const headers = page.host.last('finish_capture').headers;
        for (const [name, value] of Object.entries(row.want)) {
            eq(headers[name === 'action' ? 'x-action' : 'x-' + name], value,
               row.name + ': ' + name);
        }
    }
});

test('a finishing key held for a gesture goes with it when a right click ends it', async () => {
    const rows = [
        { name: 'creating', press: [100, 100], to: [200, 175] },
        { name: 'moving the selection', select: true, press: [150, 140], to: [170, 160] },
    ];
    for (const row of rows) {
        const page = await open();
        if (row.select) {
            drag(page, [[100, 100], [200, 180]]);
        }
        mouse(page, 'mousedown', row.press[0], row.press[1]);
        mouse(page, 'mousemove', row.to[0], row.to[1]);
        key(page, 'Enter');
        mouse(page, 'contextmenu', row.to[0], row.to[1], { button: 2 });
        mouse(page, 'mouseup', row.to[0], row.to[1]);
        await sleep(80);
        eq(page.host.count('finish_capture'), 0, row.name + ': nothing finishes');
        // A later plain gesture makes a selection and nothing else.
        drag(page, [[50, 50], [150, 150]]);
        await sleep(80);
        eq(page.host.count('finish_capture'), 0, row.name + ': the next gesture finishes nothing');
        eq(page.sel(), { x: 50, y: 50, w: 100, h: 100 }, row.name + ': the new selection');
    }
});

// ---- Finishing ----

test('a finish sends the PNG bytes and the six headers, then stays busy', async () => {
    const page = await open({ fw: 800, fh: 600 });
    drag(page, [[0, 0], [40, 30]]);
    key(page, 'Enter');
    await waitFor(() => page.host.count('finish_capture') === 1, 'finish_capture');
    const sent = page.host.last('finish_capture');
    eq(sent.headers, { 'x-action': 'copy', 'x-monitor': '7', 'x-x': '0', 'x-y': '0',
                       'x-w': '80', 'x-h': '60' }, 'headers');
    eq(Object.prototype.toString.call(sent.args), '[object ArrayBuffer]', 'body kind');
    const bytes = new Uint8Array(sent.args);
    eq([...bytes.slice(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], 'PNG signature');
    const ihdr = new DataView(sent.args, 16, 8);
    eq([ihdr.getUint32(0), ihdr.getUint32(4)], [80, 60], 'PNG size');
    const image = await createImageBitmap(new Blob([sent.args], { type: 'image/png' }));
    const canvas = document.createElement('canvas');
    canvas.width = 80;
    canvas.height = 60;
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    eq([...g.getImageData(0, 0, 1, 1).data], [0, 0, 255, 255], 'pixel (0, 0)');
    eq([...g.getImageData(79, 59, 1, 1).data], [79, 59, 255, 255], 'pixel (79, 59)');

    await sleep(30);
    eq(page.ev('busy'), true, 'busy after the finish');
    key(page, 'Enter');
    key(page, 'Escape');
    mouse(page, 'contextmenu', 300, 250, { button: 2 });
    drag(page, [[200, 200], [300, 250]]);
    await sleep(50);
    eq(page.host.count('finish_capture'), 1, 'no second finish');
    eq(page.host.count('cancel_capture'), 0, 'no cancel while busy');
    eq(page.sel(), null, 'the right click still drops the selection');
    eq(page.ev('drag'), null, 'no press taken while busy');
});

test('a refused finish shows the error for 4000 ms and can be sent again', async () => {
    const rows = [
        { name: 'copy', key: 'Enter', mods: {}, hint: 'Copy failed: 找不到该显示器的帧' },
        { name: 'save', key: 's', mods: { ctrlKey: true }, hint: 'Save failed: 找不到该显示器的帧' },
    ];
    for (const row of rows) {
        const page = await open({ finish: '找不到该显示器的帧' });
        drag(page, [[100, 100], [200, 180]]);
        const timers = [];
        page.win.setTimeout = (fn, ms) => {
            timers.push({ fn: fn, ms: ms });
            return timers.length;
        };
        key(page, row.key, row.mods);
        await waitFor(() => page.ev('busy') === false && page.el('hint').textContent !== '',
                      row.name + ': failure handled');
        eq(page.el('hint').textContent, row.hint, row.name + ': hint text');
        eq(page.el('hint').classList.contains('show'), true, row.name + ': hint shown');
        eq(timers.map((x) => x.ms), [4000], row.name + ': hide timer');
        eq(page.sel(), { x: 100, y: 100, w: 100, h: 80 }, row.name + ': selection kept');
        timers[0].fn();
        eq(page.el('hint').classList.contains('show'), false, row.name + ': hidden after it');
        key(page, row.key, row.mods);
        await waitFor(() => page.host.count('finish_capture') === 2, row.name + ': sent again');
    }
});

test('the toolbar actions', async () => {
    const page = await open({ finish: 'refused' });
    drag(page, [[100, 100], [200, 180]]);
    const button = (id) => page.el('tb').querySelector('button[data-id="' + id + '"]');
    eq([...page.el('tb').querySelectorAll('button')].map((b) => b.dataset.id),
       ['rect', 'ellipse', 'arrow', 'pen', 'highlight', 'mosaic', 'text', 'label', 'watermark',
        'pin', 'ocr', 'undo', 'save', 'cancel', 'done'], 'buttons in order');
    eq(button('undo').disabled, true, 'undo disabled without annotations');
    eq(button('done').title, 'Done  Enter', 'tooltip');
    for (const [id, action] of [['done', 'copy'], ['save', 'save'], ['pin', 'pin']]) {
        const before = page.host.count('finish_capture');
        button(id).click();
        await waitFor(() => page.host.count('finish_capture') === before + 1, id);
        eq(page.host.last('finish_capture').headers['x-action'], action, id + ' action');
        await waitFor(() => page.ev('busy') === false, id + ' refused');
    }
    button('cancel').click();
    eq(page.host.count('cancel_capture'), 1, 'cancel');
});

run();
