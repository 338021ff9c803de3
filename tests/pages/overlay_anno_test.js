// The overlay's annotations: drawing and the drop rules, the toolbars, the watermark and the
// text and label editor.
import { openOverlay, mouse, drag, key, openEditor, RED, WHITE } from './overlay_fixture.js';

const { test, eq, run, sleep, waitFor, press } = ZorviTest;

// ---- Drawing and the drop rules ----

test('what a press and drag leave with each tool', async () => {
    // Each row selects (100, 100)-(300, 250) in a 400 x 300 frame at scale 1.
    const rows = [
        { name: 'a click with the rectangle', tool: 'rect', pts: [[150, 150]], want: [] },
        { name: 'a click with the ellipse', tool: 'ellipse', pts: [[150, 150]], want: [] },
        { name: 'a click with the mosaic box', tool: 'mosaic', mode: 'box', pts: [[150, 150]],
          want: [] },
        { name: 'a 1 x 1 rectangle', tool: 'rect', pts: [[150, 150], [151, 151]], want: [] },
        { name: 'a 30 x 1 rectangle stays flat', tool: 'rect', pts: [[150, 150], [180, 151]],
          want: [{ type: 'rect', x: 150, y: 150, w: 30, h: 1, lw: 4, color: '#f54a45' }] },
        { name: 'a box drawn up and left', tool: 'ellipse', pts: [[200, 200], [150, 170]],
          want: [{ type: 'ellipse', x: 150, y: 170, w: 50, h: 30, lw: 4, color: '#f54a45' }] },
        { name: 'a mosaic box', tool: 'mosaic', mode: 'box', pts: [[150, 150], [160, 170]],
          want: [{ type: 'mosaicBox', x: 150, y: 150, w: 10, h: 20 }] },
        { name: 'an arrow of 1 px', tool: 'arrow', pts: [[150, 150], [151, 150]], want: [] },
        { name: 'an arrow of 2 px', tool: 'arrow', pts: [[150, 150], [150, 152]],
          want: [{ type: 'arrow', x1: 150, y1: 150, x2: 150, y2: 152, lw: 4,
                   color: '#f54a45' }] },
        { name: 'a click with the pen leaves a dot', tool: 'pen', pts: [[150, 150]],
          want: [{ type: 'pen', points: [{ x: 150, y: 150 }], lw: 4, color: '#f54a45' }] },
        { name: 'a click with the highlighter', tool: 'highlight', pts: [[150, 150]],
          want: [{ type: 'highlight', points: [{ x: 150, y: 150 }], lw: 16,
                   color: '#ffc60a' }] },
        { name: 'a click with the mosaic brush', tool: 'mosaic', pts: [[150, 150]],
          want: [{ type: 'mosaicBrush', points: [{ x: 150, y: 150 }], lw: 24 }] },
    ];
    const page = await openOverlay();
    for (const row of rows) {
        // A right click drops the selection with its annotations and tool (without one it
        // would cancel).
        if (page.ev('sel')) {
            mouse(page, 'contextmenu', 200, 200, { button: 2 });
        }
        drag(page, [[100, 100], [300, 250]]);
        eq([page.ev('busy'), page.ev('sel.w')], [false, 200], row.name + ': selected');
        page.button(row.tool).click();
        if (row.tool === 'mosaic') {
            page.el('sub').querySelector('[data-mode="' + (row.mode || 'brush') + '"]').click();
        }
        drag(page, row.pts);
        eq(page.objects(), row.want, row.name);
        eq(page.ev('live'), null, row.name + ': nothing left drawing');
    }
});

test('a pen dot is as wide as the line', async () => {
    const page = await openOverlay({ fw: 800, fh: 600 });
    drag(page, [[50, 50], [300, 250]]);
    page.button('pen').click();
    page.el('sub').querySelector('[data-size="L"]').click();
    drag(page, [[150, 150]]);
    // Large is 7 logical px: 14 physical px wide at scale 2, around (300, 300).
    const a = page.ev('anno').getContext('2d');
    eq([...a.getImageData(300, 300, 1, 1).data], RED, 'centre');
    eq([...a.getImageData(295, 300, 1, 1).data], RED, '5 px left');
    eq([...a.getImageData(300, 310, 1, 1).data], WHITE, '10 px under');
});

test('a stroke dragged beyond the selection runs along its border', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 250]]);
    page.button('pen').click();
    drag(page, [[150, 150], [350, 200], [380, 290], [50, 20]]);
    eq(page.objects()[0].points, [{ x: 150, y: 150 }, { x: 300, y: 200 }, { x: 300, y: 250 },
                                { x: 100, y: 100 }], 'points');
});

// ---- Toolbar and sub-toolbar ----

test('a second click on the tool turns it off and hides the sub-toolbar', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 200]]);
    page.button('rect').click();
    eq(page.ev('tool'), 'rect', 'tool on');
    eq(page.button('rect').classList.contains('active'), true, 'button active');
    eq(page.el('sub').style.display, 'flex', 'sub-toolbar shown');
    eq([...page.el('sub').children].map((e) => e.className),
       ['dot', 'dot chosen', 'dot', 'sep', 'swatch chosen', 'swatch', 'swatch', 'swatch',
        'swatch', 'swatch', 'swatch', 'swatch', 'swatch'], 'stroke choices');
    eq(page.el('sub').querySelector('.dot').title, 'Thin', 'size tooltip');
    page.button('rect').click();
    eq(page.ev('tool'), null, 'tool off');
    eq(page.button('rect').classList.contains('active'), false, 'button not active');
    eq(page.el('sub').style.display, 'none', 'sub-toolbar hidden');
    eq(page.el('sub').childElementCount, 0, 'sub-toolbar empty');
});

test('the sub-toolbar of each kind', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 200]]);
    const swatches = (chosen) => Array.from({ length: 9 },
                                            (_, i) => i === chosen ? 'swatch chosen' : 'swatch');
    const rows = [
        ['mosaic', ['dot', 'dot chosen', 'dot', 'sep', 'mode chosen', 'mode'],
         ['', '', '', '', 'Brush', 'Area']],
        ['label', ['fsize', 'fsize chosen', 'fsize', 'sep'].concat(swatches(0)),
         ['A', 'A', 'A', '']],
        ['watermark', ['wmText', 'wmLabel', 'wmOpacity', 'sep'].concat(swatches(7)),
         ['', 'Opacity', '', '']],
    ];
    for (const [id, classes, texts] of rows) {
        page.button(id).click();
        const kids = [...page.el('sub').children];
        eq(kids.map((e) => e.className), classes, id + ': choices');
        eq(kids.slice(0, texts.length).map((e) => e.textContent), texts, id + ': texts');
    }
    eq(page.el('sub').querySelector('.wmText').placeholder, 'Watermark text', 'placeholder');
    eq(page.el('sub').querySelector('.wmText').maxLength, 40, 'at most 40 characters');
    const slider = page.el('sub').querySelector('.wmOpacity');
    eq([slider.min, slider.max, slider.step, slider.value], ['0.05', '1', '0.05', '0.3'],
       'opacity slider');
});

test('the toolbar and sub-toolbar texts in Chinese', async () => {
    const page = await openOverlay({ config: { general: { language: 'zh' } } });
    drag(page, [[100, 100], [300, 200]]);
    eq([page.button('undo').title, page.button('highlight').title], ['撤销  Ctrl+Z', '高亮'], 'tooltips');
    eq(page.el('tb').querySelector('.grip').title, '拖动工具栏', 'grip');
    const sub = () => page.el('sub');
    page.button('mosaic').click();
    eq([...sub().querySelectorAll('.dot')].map((e) => e.title), ['细', '中', '粗'], 'sizes');
    eq([...sub().querySelectorAll('.mode')].map((e) => e.textContent), ['画笔马赛克', '框选马赛克'],
       'mosaic modes');
    page.button('text').click();
    eq([...sub().querySelectorAll('.fsize')].map((e) => e.title), ['小', '中', '大'], 'fonts');
    page.button('watermark').click();
    eq([sub().querySelector('.wmText').placeholder, sub().querySelector('.wmLabel').textContent],
       ['输入水印文字', '透明度'], 'watermark');
});

test('styles are per tool and outlive a new selection', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 200]]);
    page.button('arrow').click();
    page.el('sub').querySelectorAll('.swatch')[5].click();
    page.el('sub').querySelector('[data-size="S"]').click();
    drag(page, [[150, 150], [200, 150]]);
    page.button('pen').click();
    drag(page, [[150, 160], [200, 160]]);
    eq(page.objects().map((o) => [o.type, o.lw, o.color]),
       [['arrow', 2, '#3370ff'], ['pen', 4, '#f54a45']], 'arrow blue and thin, pen unchanged');
    page.button('pen').click();
    drag(page, [[10, 10], [60, 60]]);
    eq(page.objects(), [], 'a new selection starts empty');
    page.button('arrow').click();
    eq(page.el('sub').querySelector('.swatch.chosen').dataset.color, '#3370ff', 'colour kept');
    eq(page.el('sub').querySelector('.dot.chosen').dataset.size, 'S', 'size kept');
});

test('undo is disabled without annotations; undo and redo move the last one', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 200]]);
    eq(page.button('undo').disabled, true, 'disabled at first');
    page.button('rect').click();
    drag(page, [[110, 110], [150, 150]]);
    drag(page, [[160, 110], [190, 150]]);
    eq(page.button('undo').disabled, false, 'enabled with an annotation');
    page.button('undo').click();
    eq(page.objects().map((o) => o.x), [110], 'last one undone');
    key(page, 'z', { ctrlKey: true });
    eq(page.button('undo').disabled, true, 'disabled again');
    key(page, 'Z', { ctrlKey: true, shiftKey: true });
    eq(page.objects().map((o) => o.x), [110], 'redone in order');
    drag(page, [[200, 110], [250, 150]]);
    key(page, 'Z', { ctrlKey: true, shiftKey: true });
    eq(page.objects().map((o) => o.x), [110, 200], 'a new annotation empties the redo history');
});

test('the toolbar answers while a finish is under way', async () => {
    const page = await openOverlay({ finish: 'hang' });
    drag(page, [[100, 100], [300, 200]]);
    key(page, 'Enter');
    await waitFor(() => page.host.count('finish_capture') === 1, 'finish_capture');
    page.button('rect').click();
    eq(page.ev('tool'), 'rect', 'tool chosen');
    eq(page.el('sub').style.display, 'flex', 'sub-toolbar shown');
    page.button('done').click();
    page.button('cancel').click();
    await sleep(50);
    eq([page.host.count('finish_capture'), page.host.count('cancel_capture')], [1, 0],
       'no second request');
});

// ---- Watermark ----

test('the watermark follows its field; undo and redo carry its text', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 200]]);
    page.button('watermark').click();
    const field = () => page.el('sub').querySelector('.wmText');
    await waitFor(() => page.doc.activeElement === field(), 'the field focused');
    eq(key(page, 'Enter').defaultPrevented, true, 'Enter taken by the field');
    eq(page.doc.activeElement === field(), false, 'Enter takes the focus away');
    eq(page.host.count('finish_capture'), 0, 'Enter does not finish');
    field().focus();
    key(page, 'z', { ctrlKey: true });
    field().value = 'ACME';
    field().dispatchEvent(new page.win.Event('input'));
    eq(page.objects(), [{ type: 'wm', text: 'ACME', opacity: 0.3, color: '#1f2329' }], 'made');
    const slider = page.el('sub').querySelector('.wmOpacity');
    slider.value = '0.5';
    slider.dispatchEvent(new page.win.Event('input'));
    page.el('sub').querySelectorAll('.swatch')[0].click();
    eq(page.objects(), [{ type: 'wm', text: 'ACME', opacity: 0.5, color: '#f54a45' }],
       'changed in place');
    page.ev('undo()');
    eq([page.objects(), field().value], [[], ''], 'undo empties the field');
    page.ev('redo()');
    eq([page.objects().length, field().value], [1, 'ACME'], 'redo restores the text');
    field().value = '  ';
    field().dispatchEvent(new page.win.Event('input'));
    eq(page.objects(), [], 'blank text removes it');
    page.ev('undo()');
    eq(page.objects(), [], 'undo does not bring it back');
    field().value = 'ACME';
    field().dispatchEvent(new page.win.Event('input'));
    page.button('watermark').click();
    drag(page, [[10, 10], [60, 60]]);
    page.button('watermark').click();
    eq([page.objects(), field().value], [[], 'ACME'], 'a new selection: the text, no watermark');
});

// ---- Text and label editor ----

test('committing the editor', async () => {
    const rows = [
        { name: 'trailing line feeds go, inner empty lines stay', typed: '  a\n\nb\n\n',
          want: ['text', '  a\n\nb'] },
        { name: 'blank lines only are dropped', typed: ' \n  \n', want: null },
    ];
    for (const row of rows) {
        const page = await openOverlay();
        drag(page, [[100, 100], [300, 200]]);
        await openEditor(page, 'text', 150, 120);
        page.el('editor').textContent = row.typed;
        eq(key(page, 'Escape').defaultPrevented, true, row.name + ': Escape taken');
        const o = page.objects()[0];
        eq(o ? [o.type, o.text] : null, row.want, row.name);
        eq([page.ev('editing'), page.el('editor').style.display], [null, 'none'],
           row.name + ': closed');
        eq(page.host.count('cancel_capture'), 0, row.name + ': Escape does not cancel');
    }
});

test('a press or right click on the canvas only commits the editor', async () => {
    for (const type of ['mousedown', 'contextmenu']) {
        const page = await openOverlay();
        drag(page, [[100, 100], [300, 200]]);
        await openEditor(page, 'text', 150, 120);
        page.el('editor').textContent = 'kept';
        mouse(page, type, 20, 20, { button: type === 'contextmenu' ? 2 : 0 });
        eq(page.objects().map((o) => o.text), ['kept'], type + ': committed');
        eq(page.ev('JSON.stringify(sel)'), '{"x":100,"y":100,"w":200,"h":100}',
           type + ': selection kept');
    }
});

test('a colour or font size chosen while typing restyles the open editor', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 200]]);
    await openEditor(page, 'text', 150, 120);
    const editor = page.el('editor');
    eq([editor.style.left, editor.style.top, editor.style.fontSize], ['150px', '120px', '18px'],
       'placed at the press');
    eq(press(page.el('sub').querySelectorAll('.swatch')[5]), true, 'swatch keeps focus');
    eq(press(page.el('sub').querySelector('[data-size="L"]')), true, 'size keeps focus');
    eq([editor.style.color, editor.style.fontSize], ['rgb(51, 112, 255)', '24px'], 'restyled');
    eq(page.doc.activeElement === editor && page.ev('editing') !== null, true, 'still open');
    editor.textContent = 'x';
    page.button('rect').click();
    eq(page.objects(), [{ type: 'text', x: 150, y: 120, text: 'x', fs: 24, color: '#3370ff' }],
       'committed with the new style by a toolbar click');
});

test('a label dot flips its box, and the flip is not undone', async () => {
    const page = await openOverlay({ frame: 'black' });
    drag(page, [[50, 50], [350, 250]]);
    await openEditor(page, 'label', 150, 150);
    page.el('editor').textContent = 'a\nb\nc';
    page.el('editor').blur();
    eq(page.objects()[0].flip, false, 'box on the right');
    eq(page.ev("(() => { const g = document.createElement('canvas').getContext('2d'); " +
             "g.font = canvasFont(18); return g.font.startsWith('18px'); })()"), true,
       'the canvas takes the page font');
    const a = page.ev('anno').getContext('2d');
    const light = (x, y) => a.getImageData(x, y, 1, 1).data[0] > 128;
    // Three lines of 18 px: 3 × 1.3 × 18 + 2 × 6 − 0.3 × 18 = 76.8 px high, centred on y 150.
    eq([light(172, 113), light(172, 150), light(172, 187)], [true, true, true], 'inside box');
    eq([light(172, 109), light(172, 191)], [false, false], 'beyond the box');
    mouse(page, 'mousemove', 155, 154);
    eq(page.el('c').style.cursor, 'pointer', 'pointer over the dot');
    mouse(page, 'mousedown', 157, 150);
    mouse(page, 'mouseup', 157, 150);
    eq(page.objects()[0].flip, true, 'flipped');
    eq([light(172, 150), light(128, 150)], [false, true], 'box on the left');
    page.button('undo').click();
    eq(page.objects(), [], 'undo takes the label itself');
    page.ev('redo()');
    eq(page.objects()[0].flip, true, 'redone as it was');
});

run();
