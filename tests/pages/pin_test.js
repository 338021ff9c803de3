// The pin page: start-up and its tips, zooming by wheel and keys, copying and closing.
const { test, eq, run, sleep, host, fails, frame, pointer, keydown, wheel } = ZorviTest;

const waitFor = (cond, what) => ZorviTest.waitFor(cond, what, 15000);

// A 400 × 300 PNG, made once by the engine itself.
let pngBytes = null;
async function png() {
    if (pngBytes === null) {
        const canvas = document.createElement('canvas');
        canvas.width = 400;
        canvas.height = 300;
        const g = canvas.getContext('2d');
        g.fillStyle = '#3370ff';
        g.fillRect(0, 0, 400, 300);
        const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
        pngBytes = await blob.arrayBuffer();
    }
    return pngBytes;
}

// Loads the pin page in a frame of `width` × `height` CSS pixels (200 × 150 unless given) with
// a scripted host, and waits until its start-up is over: the image shown and the page's ready
// call, or get_pin answered when it fails. The page's timers are recorded, not run: a test reads their durations and runs
// them. Options:
//   language: general.language of the get_config reply; configFails, pinFails: refuse those
//   copyError: the error text pin_copy is refused with (it succeeds without one)
//   ratio: the device pixel ratio the page sees
async function openPin(opt) {
    opt = opt || {};
    await png();
    const scripted = host({
        get_config: opt.configFails ? fails('Command get_config not allowed')
                                    : { general: { language: opt.language || 'en' } },
        get_pin: opt.pinFails ? fails('贴图不存在') : () => png(),
        pin_copy: opt.copyError === undefined ? null : fails(opt.copyError),
        pin_scale: null,
        pin_close: null,
        // The image's width as the page had it when it said it was ready.
        pin_ready: () => {
            scripted.readyWidth = loaded.el('img').naturalWidth;
            return null;
        },
    }, { timers: true, ratio: opt.ratio });
    scripted.factors = () => scripted.sent('pin_scale').map((c) => c.args.factor);
    const loaded = frame('/ui/pin.html', scripted, opt.width || 200, opt.height || 150);
    await waitFor(() => loaded.doc && loaded.el('img') && loaded.doc.readyState === 'complete',
                  'the page to load');
    const doc = loaded.doc;
    const img = loaded.el('img');
    const wrap = loaded.el('wrap');
    if (opt.pinFails) {
        await waitFor(() => scripted.count('get_pin') === 1, 'get_pin');
        await sleep(50);
    } else {
        await waitFor(() => img.complete && img.naturalWidth > 0 && scripted.live(2200).length &&
                      scripted.count('pin_ready') === 1, 'the image, its tip and the ready call');
    }
    const tip = loaded.el('tip');
    return {
        host: scripted,
        win: loaded.win,
        doc: doc,
        img: img,
        tip: () => ({ text: tip.textContent, shown: tip.classList.contains('show') }),
        keydown: (init) => keydown(doc, init),
        wheel: (deltaY) => wheel(wrap, { deltaY: deltaY, clientX: 50, clientY: 50 }),
        mouse: (type, init) => pointer(wrap, type, Object.assign({ clientX: 50, clientY: 50 },
                                                                 init)),
    };
}

// Lets the promise of a command settle in the page.
const settle = () => sleep(20);

const LOADED_TIP = 'Drag to move · Scroll to zoom · Ctrl+C copy · Double-click or Esc to close';

test('start-up asks for the language, then the image, shows the loaded tip for 2200 ms and says ready',
    async function () {
        const ROWS = [
            { name: 'chinese', opt: { language: 'zh' }, lang: 'zh-CN',
              tip: '拖动移动 · 滚轮缩放 · Ctrl+C 复制 · 双击或 Esc 关闭' },
            { name: 'english', opt: { language: 'en' }, lang: 'en', tip: LOADED_TIP },
            // The markup's language stays when the configuration cannot be read.
            { name: 'no configuration', opt: { language: 'zh', configFails: true },
              lang: 'zh-CN', tip: LOADED_TIP },
        ];
        for (const row of ROWS) {
            const page = await openPin(row.opt);
            eq(page.host.cmds(), ['get_config', 'get_pin', 'pin_ready'], row.name + ': commands');
            eq(page.host.readyWidth, 400, row.name + ': ready once the image is there');
            eq(page.tip(), { text: row.tip, shown: true }, row.name + ': tip');
            eq(page.doc.documentElement.lang, row.lang, row.name + ': document language');
            eq(page.img.naturalWidth + 'x' + page.img.naturalHeight, '400x300',
               row.name + ': image shown');
            eq(page.img.src.startsWith('blob:'), true, row.name + ': a blob address');
            eq(page.doc.getElementById('wrap').getAttribute('data-zorvi-drag-region'), '',
               row.name + ': drag-region marker');
            eq(page.host.timers.map((t) => t.ms), [2200], row.name + ': loaded tip time');
            page.host.runTimer(2200);
            eq(page.tip().shown, false, row.name + ': tip after 2200 ms');
        }
    });

test('a copy tip replaces the loaded tip at once and goes 1200 ms later', async function () {
    const ROWS = [
        { name: 'copied by Command Shift C', key: { key: 'C', metaKey: true, shiftKey: true },
          tip: 'Copied' },
        { name: 'copied by Control c', key: { key: 'c', ctrlKey: true }, tip: 'Copied' },
        { name: 'copied, in Chinese', language: 'zh', key: { key: 'c', ctrlKey: true },
          tip: '已复制' },
        { name: 'refused', copyError: '打开剪贴板失败',
          key: { key: 'C', metaKey: true, shiftKey: true }, tip: 'Copy failed: 打开剪贴板失败' },
        { name: 'refused, in English', copyError: '写入剪贴板失败',
          key: { key: 'c', metaKey: true }, tip: 'Copy failed: 写入剪贴板失败' },
        { name: 'refused, in Chinese', language: 'zh', copyError: '写入剪贴板失败',
          key: { key: 'c', metaKey: true }, tip: '复制失败：写入剪贴板失败' },
    ];
    for (const row of ROWS) {
        const page = await openPin({ language: row.language, copyError: row.copyError });
        eq(page.keydown(row.key).defaultPrevented, true, row.name + ': prevented');
        await settle();
        eq(page.tip(), { text: row.tip, shown: true }, row.name + ': copy tip');
        eq(page.host.timers.map((t) => t.ms), [2200, 1200], row.name + ': tip times');
        eq(page.host.live().map((t) => t.ms), [1200], row.name + ': the loaded tip timer is off');
        page.host.runTimer(1200);
        eq(page.tip().shown, false, row.name + ': tip after 1200 ms');
        eq(page.host.count('pin_copy'), 1, row.name + ': one copy');
    }
});

test('twenty upward wheel events in a burst give one zoom-in step', async function () {
    const page = await openPin();
    for (let i = 0; i < 20; ++i) {
        eq(page.wheel(-3).defaultPrevented, true, 'wheel event ' + i + ' cancelled');
        eq(page.host.live(30).length, 1, 'one quiet timer after event ' + i);
    }
    eq(page.host.count('pin_scale'), 0, 'no zoom while the burst goes on');
    page.host.runTimer(30);
    await settle();
    eq(page.host.factors(), [1.1], 'factors');
});

test('only the sign of a burst counts, and each burst starts from zero', async function () {
    const page = await openPin();
    const BURSTS = [
        ['deltas summing to zero', [5, -5], 1 / 1.1],
        ['a large upward burst', [-100, -100, -100], 1.1],
        ['a small downward burst after it', [1], 1 / 1.1],
        ['a mixed burst that ends up', [3, -4], 1.1],
        ['a mixed burst that ends down', [4, 4, -1], 1 / 1.1],
    ];
    const expected = [];
    for (const [name, deltas, factor] of BURSTS) {
        for (const d of deltas) {
            eq(page.wheel(d).defaultPrevented, true, name + ': page scroll prevented');
        }
        page.host.runTimer(30);
        await settle();
        expected.push(factor);
        eq(page.host.factors(), expected, name);
    }
    eq(expected[0], 0.9090909090909091, 'zoom-out factor');
});

test('keys with Control or Command zoom and copy; other keys do nothing', async function () {
    const ROWS = [
        ['Control +', { key: '+', ctrlKey: true, shiftKey: true }, ['pin_scale', 1.1]],
        ['Command +', { key: '+', metaKey: true, shiftKey: true }, ['pin_scale', 1.1]],
        ['Control =', { key: '=', ctrlKey: true }, ['pin_scale', 1.1]],
        ['Command =', { key: '=', metaKey: true }, ['pin_scale', 1.1]],
        ['Control -', { key: '-', ctrlKey: true }, ['pin_scale', 1 / 1.1]],
        ['Command -', { key: '-', metaKey: true }, ['pin_scale', 1 / 1.1]],
        ['Control c', { key: 'c', ctrlKey: true }, ['pin_copy']],
        ['Control C', { key: 'C', ctrlKey: true, shiftKey: true }, ['pin_copy']],
        ['Command c', { key: 'c', metaKey: true }, ['pin_copy']],
        ['plain c', { key: 'c' }, []],
        ['Shift C', { key: 'C', shiftKey: true }, []],
        ['Alt c', { key: 'c', altKey: true }, []],
        ['plain +', { key: '+' }, []],
        ['plain =', { key: '=' }, []],
        ['plain -', { key: '-' }, []],
        ['plain 0', { key: '0' }, []],
        ['Control x', { key: 'x', ctrlKey: true }, []],
        ['Enter', { key: 'Enter' }, []],
    ];
    const page = await openPin();
    for (const [name, init, want] of ROWS) {
        const before = page.host.calls.length;
        const e = page.keydown(init);
        await settle();
        const calls = page.host.calls.slice(before);
        const got = calls.length === 0 ? [] : calls[0].cmd === 'pin_scale'
            ? ['pin_scale', calls[0].args.factor] : [calls[0].cmd];
        eq(got, want, name);
        eq(calls.length <= 1, true, name + ': one command at most');
        eq(e.defaultPrevented, want.length > 0, name + ': default action cancelled');
    }
});

test('Escape closes the window with any modifiers', async function () {
    const ROWS = [
        ['Escape', {}],
        ['Shift Escape', { shiftKey: true }],
        ['Control Escape', { ctrlKey: true }],
        ['Command Alt Escape', { metaKey: true, altKey: true }],
    ];
    for (const [name, mods] of ROWS) {
        const page = await openPin();
        const e = page.keydown(Object.assign({ key: 'Escape' }, mods));
        await settle();
        eq(page.host.cmds(), ['get_config', 'get_pin', 'pin_ready', 'pin_close'], name);
        eq(e.defaultPrevented, true, name + ': default action cancelled');
    }
});

test('Control or Command 0 brings the window back to one image pixel per screen pixel',
    async function () {
        // The image is 400 pixels wide; at ratio 2 that is 200 logical pixels.
        const ROWS = [
            ['already one to one', { ctrlKey: true }, 200, 2, 1],
            ['shown wider', { ctrlKey: true }, 300, 2, 0.6666666666666666],
            ['ratio 1, shown at half', { ctrlKey: true }, 200, 1, 2],
            ['Command, ratio 1, shown at half', { metaKey: true }, 200, 1, 2],
            ['ratio 1, already one to one', { ctrlKey: true }, 400, 1, 1],
        ];
        for (const [name, mods, width, ratio, factor] of ROWS) {
            const page = await openPin({ width: width, height: width * 0.75, ratio: ratio });
            eq(page.win.innerWidth, width, name + ': inner width');
            const e = page.keydown(Object.assign({ key: '0' }, mods));
            await settle();
            eq(page.host.factors(), [factor], name);
            eq(e.defaultPrevented, true, name + ': default action cancelled');
        }
    });

test('a double click closes the window; a right click opens no menu', async function () {
    const page = await openPin();
    const menu = page.mouse('contextmenu', { button: 2 });
    eq(menu.defaultPrevented, true, 'context menu cancelled');
    await settle();
    eq(page.host.cmds(), ['get_config', 'get_pin', 'pin_ready'], 'nothing sent for the right click');
    page.mouse('dblclick', { button: 0, detail: 2 });
    await settle();
    eq(page.host.count('pin_close'), 1, 'close on a double click');
    // A second press of the pair arrives as a press with a click count of two when the
    // window manager keeps the releases during a move.
    const pressed = await openPin();
    pressed.mouse('mousedown', { button: 0, detail: 1 });
    await settle();
    eq(pressed.host.count('pin_close'), 0, 'no close on one press');
    pressed.mouse('mousedown', { button: 0, detail: 2 });
    await settle();
    eq(pressed.host.count('pin_close'), 1, 'close on the second press');
});

test('without its image the page installs no handler and shows no tip', async function () {
    const page = await openPin({ pinFails: true });
    eq(page.host.cmds(), ['get_config', 'get_pin'], 'commands');
    eq(page.img.getAttribute('src'), null, 'no image source');
    eq(page.tip(), { text: '', shown: false }, 'tip');
    eq(page.host.timers.length, 0, 'no timer started');
    eq(page.wheel(-3).defaultPrevented, false, 'wheel not taken');
    eq(page.keydown({ key: 'Escape' }).defaultPrevented, false, 'Escape not taken');
    eq(page.keydown({ key: 'c', ctrlKey: true }).defaultPrevented, false, 'Control C not taken');
    eq(page.keydown({ key: '=', ctrlKey: true }).defaultPrevented, false, 'Control = not taken');
    eq(page.mouse('contextmenu', { button: 2 }).defaultPrevented, false, 'menu not taken');
    page.mouse('dblclick', { button: 0, detail: 2 });
    await settle();
    eq(page.host.cmds(), ['get_config', 'get_pin'], 'no later command');
    eq(page.host.timers.length, 0, 'no timer started later');
});

run();
