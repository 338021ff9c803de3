// The overlay's text panel: running recognition, its states, links, placement and copying.
import { openOverlay, mouse, drag, key } from './overlay_fixture.js';

const { test, eq, run, sleep, waitFor } = ZorviTest;

// The overlay page in a 400 x 300 frame over a white 800 x 600 frame: 2 physical px a logical
// px. `lang` is the configured UI language ('en' without a configuration), `clipboard` the
// error text of set_clipboard_text.
async function open(opt) {
    const o = opt || {};
    const page = await openOverlay({
        fw: 800, fh: 600, clipboard: o.clipboard,
        config: o.lang ? { general: { language: o.lang }, capture: {} } : undefined,
    });
    page.body = () => page.el('ocrBody');
    page.shown = () => !['none', ''].includes(page.el('ocr').style.display);
    page.requests = () => page.host.sent('ocr_region');
    return page;
}

// Drops any selection (which closes the panel and clears the tool), then selects anew.
function reselect(page, x1, y1, x2, y2) {
    if (page.ev('sel !== null')) {
        mouse(page, 'contextmenu', 5, 5, { button: 2 });
    }
    drag(page, [[x1, y1], [x2, y2]]);
}

// A selection and an open panel with the lines of its (first) answer.
async function openWith(lines, opt) {
    const page = await open(opt);
    drag(page, [[20, 20], [120, 80]]);
    page.button('ocr').click();
    page.requests()[0].reply(lines);
    await waitFor(() => !page.body().classList.contains('state'), 'the recognised text');
    return page;
}

const LINES = [
    { text: 'Save the capture', x: 0.1, y: 0.1, w: 0.5, h: 0.2 },
    { text: 'see www.zorvi.app or', x: 0.1, y: 0.5, w: 0.5, h: 0.2 },
    { text: 'http://a.test/x', x: 0.1, y: 0.8, w: 0.5, h: 0.2 },
];

// ---- Running ----

test('a run asks for the selection in frame pixels and shows the lines joined', async () => {
    const page = await open();
    drag(page, [[20, 30], [120, 80]]);
    page.button('ocr').click();
    eq(page.requests().map((c) => c.args),
       [{ monitor: 3, x: 40, y: 60, width: 200, height: 100 }], 'request');
    eq(page.shown(), true, 'panel shown while working');
    eq(page.body().textContent, 'Recognizing…', 'working text');
    eq(page.body().classList.contains('state'), true, 'working text muted');
    eq([page.ev('tool'), page.ev('ocrOpen')], ['ocr', true], 'tool and state');
    eq(page.button('ocr').classList.contains('active'), true, 'ocr button active');
    eq(page.el('sub').style.display, 'none', 'no sub-toolbar');
    eq(page.el('ocrTitle').textContent, 'Extract text', 'title');
    eq([page.el('ocrClose').title, page.el('ocrCopy').textContent, page.el('ctxCopy').textContent],
       ['Close', 'Copy', 'Copy'], 'labels');
    page.requests()[0].reply(LINES);
    await waitFor(() => !page.body().classList.contains('state'), 'reply shown');
    eq(page.body().textContent, 'Save the capture\nsee www.zorvi.app or\nhttp://a.test/x',
       'lines in reply order');
    eq(page.body().isContentEditable, true, 'editable after filling');
    eq(page.ev('sel.w + "x" + sel.h'), '200x100', 'selection untouched');
});

test('empty and failed recognitions show their state texts in both languages', async () => {
    const rows = [
        { name: 'english, no lines', lang: 'en', answer: (c) => c.reply([]),
          want: 'No text found' },
        { name: 'english, failure', lang: 'en', answer: (c) => c.fail('No capture in progress'),
          want: 'Recognition failed: No capture in progress' },
        { name: 'chinese, working', lang: 'zh', answer: null, want: '识别中…' },
        { name: 'chinese, no lines', lang: 'zh', answer: (c) => c.reply([]),
          want: '没有识别到文字' },
        { name: 'chinese, failure', lang: 'zh', answer: (c) => c.fail('OCR 失败：无效路径'),
          want: '识别失败：OCR 失败：无效路径' },
    ];
    let page = null;
    let lang = null;
    for (const row of rows) {
        if (row.lang !== lang) {
            lang = row.lang;
            page = await open({ lang: row.lang });
            drag(page, [[20, 20], [120, 80]]);
        }
        page.ev('runOcr()');
        if (row.answer) {
            row.answer(page.requests()[page.requests().length - 1]);
            await waitFor(() => page.body().textContent !== page.win.ZORVI_I18N.t('ocr.working'),
                          row.name);
        }
        eq(page.body().textContent, row.want, row.name);
        eq(page.body().classList.contains('state'), true, row.name + ': muted');
        eq(page.body().querySelectorAll('a').length, 0, row.name + ': no links');
    }
});

test('only the reply to the latest open run is shown', async () => {
    const page = await open();
    drag(page, [[20, 20], [120, 80]]);
    const latest = () => page.requests()[page.requests().length - 1];
    const one = (text) => [{ text: text, x: 0, y: 0, w: 1, h: 1 }];

    // Closing while recognition runs drops the late reply, and a late failure too.
    page.button('ocr').click();
    page.button('ocr').click();
    eq(page.ev('ocrOpen'), false, 'closed by its button');
    latest().reply(LINES);
    await sleep(30);
    eq(page.shown(), false, 'still hidden');
    eq(page.body().textContent, 'Recognizing…', 'late reply dropped');
    page.button('ocr').click();
    key(page, 'Escape');
    latest().fail('late failure');
    await sleep(30);
    eq(page.body().textContent, 'Recognizing…', 'late failure dropped');

    // Two runs: the first run's answers, before and after the second's, are dropped.
    page.ev('runOcr()');
    const first = latest();
    page.ev('runOcr()');
    const second = latest();
    eq(page.requests().length, 4, 'one request a run');
    second.reply(one('second'));
    await waitFor(() => page.body().textContent === 'second', 'second reply');
    first.reply(one('first'));
    await sleep(30);
    eq(page.body().textContent, 'second', 'first reply after the second dropped');

    page.ev('runOcr()');
    const third = latest();
    page.ev('runOcr()');
    third.fail('old failure');
    await sleep(30);
    eq(page.body().textContent, 'Recognizing…', 'an old failure dropped while the next runs');
    latest().reply([]);
    await waitFor(() => page.body().textContent === 'No text found', 'latest reply');
});

test('every way of closing hides the panel and clears the tool', async () => {
    const rows = [
        ['its close button', (page) => page.el('ocrClose').click()],
        ['the ocr button again', (page) => page.button('ocr').click()],
        ['Escape', (page) => key(page, 'Escape')],
        ['Escape in the body', (page) => {
            page.body().focus();
            key(page, 'Escape');
        }],
        ['choosing a tool', (page) => page.button('rect').click()],
        ['a new selection', (page) => drag(page, [[200, 150], [300, 250]])],
        ['a press inside the old selection', (page) => drag(page, [[30, 30], [60, 60]])],
        ['dropping the selection', (page) => mouse(page, 'contextmenu', 50, 50, { button: 2 })],
    ];
    const page = await open();
    for (const [name, act] of rows) {
        reselect(page, 20, 20, 120, 80);
        page.button('ocr').click();
        page.body().dispatchEvent(new page.win.MouseEvent('contextmenu', {
            bubbles: true, cancelable: true, clientX: 60, clientY: 60, button: 2 }));
        eq(page.el('ctx').style.display, 'block', name + ': menu open before');
        act(page);
        eq([page.ev('ocrOpen'), page.shown(), page.el('ctx').style.display], [false, false, 'none'],
           name + ': panel and menu hidden');
        eq(page.ev('tool === "ocr"'), false, name + ': tool');
        eq(page.button('ocr').classList.contains('active'), false, name + ': ocr button');
    }
    eq(page.host.sent('cancel_capture').length, 0, 'no cancel');
});

test('text mode runs the panel on the release of each new selection', async () => {
    const page = await open();
    page.el('modes').querySelector('button[data-id="ocr"]').click();
    drag(page, [[10, 10], [60, 40]]);
    eq(page.requests().map((c) => c.args), [{ monitor: 3, x: 20, y: 20, width: 100, height: 60 }],
       'request on release');
    eq(page.shown(), true, 'panel shown');
    drag(page, [[200, 100], [300, 200]]);
    eq(page.requests().length, 2, 'a second selection runs again');
    page.requests()[0].reply(LINES);
    await sleep(30);
    eq(page.body().textContent, 'Recognizing…', 'the first selection\'s reply is dropped');
});

// ---- Links ----

test('link scanning', async () => {
    const page = await open();
    const scan = (s) => JSON.parse(JSON.stringify(page.win.scanLinks(s)));
    const rows = [
        ['a www. word opens as https', 'go www.a.test now',
         [{ text: 'go ' }, { text: 'www.a.test', url: 'https://www.a.test' }, { text: ' now' }]],
        ['http and https as they stand', 'http://a.test https://b.test/p?q=1',
         [{ text: 'http://a.test', url: 'http://a.test' }, { text: ' ' },
          { text: 'https://b.test/p?q=1', url: 'https://b.test/p?q=1' }]],
        ['capitals make no link', 'HTTP://A.TEST Https://a.test WWW.A.TEST',
         [{ text: 'HTTP://A.TEST Https://a.test WWW.A.TEST' }]],
        ['a www. inside an http link is one link', 'http://www.a.test/x',
         [{ text: 'http://www.a.test/x', url: 'http://www.a.test/x' }]],
        ['a double quote ends a link', 'href="http://a.test/x"',
         [{ text: 'href="' }, { text: 'http://a.test/x', url: 'http://a.test/x' }, { text: '"' }]],
        ['a single quote ends a link', "'www.a.test'",
         [{ text: "'" }, { text: 'www.a.test', url: 'https://www.a.test' }, { text: "'" }]],
        ['angle brackets end a link', '<http://a.test>x',
         [{ text: '<' }, { text: 'http://a.test', url: 'http://a.test' }, { text: '>x' }]],
        ['a line feed ends a link', 'www.a.test\nnext',
         [{ text: 'www.a.test', url: 'https://www.a.test' }, { text: '\nnext' }]],
        ['a scheme or www. alone is no link', 'http:// and www. and https://',
         [{ text: 'http:// and www. and https://' }]],
        ['no links', 'plain text', [{ text: 'plain text' }]],
    ];
    for (const [name, input, want] of rows) {
        eq(scan(input), want, name);
    }
});

test('links in the panel carry their target and a click only tells the host', async () => {
    const page = await openWith(LINES);
    const links = [...page.body().querySelectorAll('a')];
    eq(links.map((a) => [a.textContent, a.title]),
       [['www.zorvi.app', 'https://www.zorvi.app'], ['http://a.test/x', 'http://a.test/x']],
       'links and tooltips');
    eq(links.map((a) => a.hasAttribute('href')), [false, false], 'nothing for the page to follow');
    const before = page.win.location.href;
    const click = new page.win.MouseEvent('click', { bubbles: true, cancelable: true, button: 0 });
    links[0].dispatchEvent(click);
    eq(page.host.sent('open_url').map((c) => c.args), [{ url: 'https://www.zorvi.app' }],
       'open_url sent');
    eq(click.defaultPrevented, true, 'default prevented');
    await sleep(30);
    eq(page.win.location.href, before, 'the page did not navigate');
    page.body().firstChild.dispatchEvent(new page.win.MouseEvent('click', { bubbles: true }));
    eq(page.host.sent('open_url').length, 1, 'a click on plain text opens nothing');
});

// ---- Placement ----

test('panel placement', async () => {
    const page = await open();
    const place = (l, vw, h) =>
        JSON.parse(JSON.stringify(page.win.placeOcrBox(l, 320, h || 200, vw || 800, 600)));
    // Panel 320 x 200 in an 800 x 600 window unless the row says otherwise.
    const rows = [
        ['right of the selection', { x: 100, y: 100, w: 200, h: 100 }, 0, 0, { left: 312, top: 100 }],
        ['ending 4 from the right edge stays right', { x: 264, y: 100, w: 200, h: 100 }, 0, 0,
         { left: 476, top: 100 }],
        ['one more px goes left', { x: 400, y: 100, w: 65, h: 100 }, 0, 0,
         { left: 68, top: 100 }],
        ['left, 4 from the left edge', { x: 336, y: 100, w: 400, h: 100 }, 0, 0,
         { left: 4, top: 100 }],
        ['no room either side goes below, clear of the toolbar',
         { x: 335, y: 100, w: 400, h: 100 }, 0, 0, { left: 335, top: 256 }],
        ['below the whole width', { x: 0, y: 50, w: 800, h: 100 }, 0, 0, { left: 4, top: 206 }],
        ['no room below goes above', { x: 0, y: 300, w: 800, h: 250 }, 0, 0,
         { left: 4, top: 88 }],
        ['no room above either stays 4 from the top', { x: 0, y: 100, w: 800, h: 400 }, 0, 0,
         { left: 4, top: 4 }],
        ['right, near the bottom is lifted', { x: 100, y: 500, w: 100, h: 50 }, 0, 0,
         { left: 212, top: 396 }],
        ['a panel taller than the window keeps 4 from the top', { x: 100, y: 100, w: 100, h: 50 },
         0, 700, { left: 212, top: 4 }],
        ['a window narrower than the panel puts it at 4', { x: 10, y: 10, w: 250, h: 50 }, 300, 0,
         { left: 4, top: 116 }],
    ];
    for (const [name, l, vw, h, want] of rows) {
        eq(place(l, vw, h), want, name);
    }
});

test('the panel follows the selection at each window edge', async () => {
    // 400 x 300 window, scale 2; the panel is 320 wide.
    const rows = [
        ['a small selection at the left: right of it', [10, 10, 50, 50], [62, 10]],
        ['a selection at the right edge: left of it', [340, 10, 390, 50], [8, 10]],
        ['a wide selection at the top: below it', [30, 10, 380, 50], [30, 106]],
    ];
    const page = await open();
    for (const [name, d, want] of rows) {
        reselect(page, d[0], d[1], d[2], d[3]);
        page.button('ocr').click();
        const panel = page.el('ocr');
        eq(panel.offsetWidth, 320, name + ': width');
        eq([panel.style.left, panel.style.top], [want[0] + 'px', want[1] + 'px'], name);
    }
    // A resized selection takes the panel with it, without recognising again.
    reselect(page, 10, 10, 50, 50);
    page.button('ocr').click();
    mouse(page, 'mousedown', 50, 50);
    mouse(page, 'mousemove', 60, 30);
    mouse(page, 'mouseup', 60, 30);
    eq([page.el('ocr').style.left, page.el('ocr').style.top], ['72px', '10px'], 'after a resize');
    eq(page.requests().length, 4, 'no second recognition');
    // The reply's text is taller than the working text; the panel stays inside the window.
    const tall = page;
    reselect(tall, 10, 200, 50, 290);
    tall.button('ocr').click();
    tall.requests()[4].reply(Array.from({ length: 40 }, (_, i) => ({ text: 'line ' + i,
                                                                       x: 0, y: 0, w: 1, h: 1 })));
    await waitFor(() => !tall.body().classList.contains('state'), 'reply');
    const panel = tall.el('ocr');
    eq(panel.offsetHeight, 180, 'at most 60 % of the window height');
    eq(panel.style.top, '116px', 'lifted to 4 above the bottom');
    eq(tall.body().scrollHeight > tall.body().clientHeight, true, 'the body scrolls');
});

// ---- Copying ----

test('the copy button copies the text as edited', async () => {
    const page = await openWith(LINES);
    page.body().appendChild(page.doc.createTextNode('\nmy note'));
    page.el('ocrCopy').click();
    await waitFor(() => page.host.sent('set_clipboard_text').length === 1, 'copy');
    eq(page.host.sent('set_clipboard_text')[0].args,
       { text: 'Save the capture\nsee www.zorvi.app or\nhttp://a.test/x\nmy note' }, 'text');
    await waitFor(() => page.el('hint').textContent !== '', 'hint');
    eq(page.el('hint').textContent, 'Text copied', 'hint');
});

test('blank text copies nothing, a refused copy says why', async () => {
    const blank = await openWith([{ text: 'x', x: 0, y: 0, w: 1, h: 1 }]);
    for (const [name, text] of [['empty', ''], ['blanks', ' \n\t ']]) {
        const page = blank;
        page.body().textContent = text;
        page.el('ocrCopy').click();
        page.ev('copyText(' + JSON.stringify(text) + ')');
        await sleep(30);
        eq(page.host.sent('set_clipboard_text').length, 0, name + ': nothing sent');
        eq(page.el('hint').textContent, '', name + ': no hint');
    }
    const page = await openWith([{ text: 'x', x: 0, y: 0, w: 1, h: 1 }],
                              { lang: 'zh', clipboard: '写入剪贴板失败' });
    page.el('ocrCopy').click();
    await waitFor(() => page.el('hint').textContent !== '', 'hint');
    eq(page.el('hint').textContent, '复制失败：写入剪贴板失败', 'failure hint');
});

test('a state text is not copied, by the button or the menu', async () => {
    const rows = [
        { name: 'working', answer: null, want: 'Recognizing…' },
        { name: 'no lines', answer: (c) => c.reply([]), want: 'No text found' },
        { name: 'failure', answer: (c) => c.fail('No capture in progress'),
          want: 'Recognition failed: No capture in progress' },
    ];
    const page = await open();
    drag(page, [[20, 20], [120, 80]]);
    for (const row of rows) {
        page.ev('runOcr()');
        if (row.answer) {
            row.answer(page.requests()[page.requests().length - 1]);
            await waitFor(() => page.body().textContent === row.want, row.name);
        }
        page.el('ocrCopy').click();
        page.body().dispatchEvent(new page.win.MouseEvent('contextmenu',
            { bubbles: true, cancelable: true, clientX: 50, clientY: 60, button: 2 }));
        page.el('ctxCopy').click();
        await sleep(30);
        eq(page.host.sent('set_clipboard_text').length, 0, row.name + ': nothing sent');
        eq(page.el('hint').textContent, '', row.name + ': no success shown');
    }
    // Typed over, the body is the user's text and copies as such.
    page.body().textContent = 'my own words';
    page.body().dispatchEvent(new page.win.InputEvent('input', { bubbles: true }));
    page.el('ocrCopy').click();
    await waitFor(() => page.host.sent('set_clipboard_text').length === 1, 'typed text copied');
    eq(page.host.sent('set_clipboard_text')[0].args, { text: 'my own words' }, 'typed text');
});

test('the context menu copies the selected text, else the whole body', async () => {
    const page = await openWith(LINES);
    const menu = page.el('ctx');
    const right = (x, y) => {
        const e = new page.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true,
                                                         clientX: x, clientY: y, button: 2 });
        page.body().dispatchEvent(e);
        return e;
    };
    const opened = right(380, 290);
    eq(opened.defaultPrevented, true, 'system menu suppressed');
    eq(menu.style.display, 'block', 'menu shown');
    // Near the lower right corner of the 400 x 300 window.
    eq([menu.style.left, menu.style.top], ['270px', '260px'], 'kept clear of the corner');
    eq(page.ev('!!sel'), true, 'the selection stays');
    right(50, 60);
    eq([menu.style.left, menu.style.top], ['50px', '60px'], 'at the pointer elsewhere');

    const word = page.body().querySelector('a').firstChild;
    const range = page.doc.createRange();
    range.setStart(word, 4);
    range.setEnd(word, 9);
    page.win.getSelection().removeAllRanges();
    page.win.getSelection().addRange(range);
    const press = new page.win.MouseEvent('mousedown', { bubbles: true, cancelable: true });
    page.el('ctxCopy').dispatchEvent(press);
    eq(press.defaultPrevented, true, 'the press keeps the selection');
    page.el('ctxCopy').click();
    eq(menu.style.display, 'none', 'hidden after the copy');
    await waitFor(() => page.host.sent('set_clipboard_text').length === 1, 'first copy');
    eq(page.host.sent('set_clipboard_text')[0].args, { text: 'zorvi' }, 'the selected text');

    page.win.getSelection().removeAllRanges();
    right(50, 60);
    page.el('ctxCopy').click();
    await waitFor(() => page.host.sent('set_clipboard_text').length === 2, 'second copy');
    eq(page.host.sent('set_clipboard_text')[1].args.text,
       'Save the capture\nsee www.zorvi.app or\nhttp://a.test/x', 'the whole body');

    right(50, 60);
    mouse(page, 'mousedown', 5, 5, { button: 2 });
    eq(menu.style.display, 'block', 'a secondary press leaves it');
    mouse(page, 'mousedown', 30, 30);
    eq(menu.style.display, 'none', 'a primary press on the canvas hides it');
});

run();
