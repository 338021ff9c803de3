// The image the overlay exports: annotations in frame pixels, the highlighter and the mosaic.
import { openOverlay, drag, exported, RED, WHITE } from './overlay_fixture.js';

const { test, eq, run, near } = ZorviTest;

// ---- The exported image ----

test('the exported rectangle is in physical pixels at its place', async () => {
    const page = await openOverlay({ fw: 800, fh: 600 });
    drag(page, [[100, 100], [300, 250]]);
    page.button('rect').click();
    drag(page, [[120, 120], [220, 180]]);
    const png = await exported(page);
    eq([png.w, png.h], [400, 300], 'size');
    // Medium is 4 logical px: 8 physical px centred on the edge at x 40 (frame x 240).
    eq([png.get(36, 100), png.get(43, 100), png.get(240, 100)], [RED, RED, RED], 'side edges');
    eq([png.get(34, 100), png.get(45, 100), png.get(100, 45)], [WHITE, WHITE, WHITE],
       'beside the edges');
    eq([png.get(100, 40), png.get(100, 160)], [RED, RED], 'top and bottom edges');
});

test('the highlighter multiplies: dark text under it stays dark', async () => {
    const page = await openOverlay();
    // Dark "text" on the white frame.
    page.ev("frame.getContext('2d').fillStyle = '#000'; " +
          "frame.getContext('2d').fillRect(150, 140, 40, 10)");
    drag(page, [[100, 100], [300, 250]]);
    page.button('highlight').click();
    drag(page, [[130, 145], [210, 145]]);
    const view = page.el('c').getContext('2d');
    const png = await exported(page);
    // Yellow #ffc60a at 0.9 over white: 0.9 × c + 0.1 × 255.
    const onWhite = [255, 204, 35, 255];
    near(png.get(40, 45), onWhite, 2, 'on white');
    near(png.get(60, 45), [0, 0, 0, 255], 2, 'on the dark text');
    near(png.get(60, 54), [255, 255, 255, 255], 0, 'under the stroke');
    near([...view.getImageData(140, 145, 1, 1).data], onWhite, 2, 'view on white');
    near([...view.getImageData(160, 145, 1, 1).data], [0, 0, 0, 255], 2, 'view on the text');
});

test('mosaic blocks are flat squares aligned to the frame corner', async () => {
    const page = await openOverlay({ frame: 'ramp' });
    drag(page, [[13, 21], [213, 171]]);
    page.button('mosaic').click();
    page.el('sub').querySelector('[data-mode="box"]').click();
    drag(page, [[30, 30], [120, 110]]);
    const png = await exported(page);
    // At scale 1 a block is 8 px: frame columns 40-47 and rows 40-47 are one block.
    const at = (x, y) => png.get(x - 13, y - 21);
    const block = at(40, 40);
    let flat = true;
    for (let y = 40; y < 48; ++y) {
        for (let x = 40; x < 48; ++x) {
            flat = flat && JSON.stringify(at(x, y)) === JSON.stringify(block);
        }
    }
    eq(flat, true, 'one colour in the block');
    near(block, [43.5, 43.5, 255, 255], 2, 'the blend of the block');
    eq(at(48, 40)[0] - block[0] >= 6, true, 'the next block to the right differs');
    eq(at(40, 48)[1] - block[1] >= 6, true, 'the next block down differs');
    eq(at(29, 40), [29, 40, 255, 255], 'beside the box');
});

test('a mosaic block is the mean of the pixels it covers', async () => {
    const rows = [
        // 15 of the 64 pixels of a block of 8 are black: 49 / 64 × 255 = 195.2; a block of
        // 16 has 60 of 256 black, the same mean. A few samples near the centre give 255 or
        // about 127 instead.
        { name: 'scale 1, blocks of 8', fw: 400, fh: 300, want: 195 },
        { name: 'scale 2, blocks of 16', fw: 800, fh: 600, want: 195 },
    ];
    for (const row of rows) {
        const page = await openOverlay({ frame: 'grid', fw: row.fw, fh: row.fh });
        drag(page, [[0, 0], [200, 150]]);
        page.button('mosaic').click();
        page.el('sub').querySelector('[data-mode="box"]').click();
        drag(page, [[20, 20], [100, 100]]);
        const png = await exported(page);
        near(png.get(40, 40), [row.want, row.want, row.want, 255], 1, row.name);
        near(png.get(row.fw / 4 + 8, 8), [0, 0, 0, 255], 0, row.name + ': outside the box');
    }
});

test('annotations outside a moved selection are hidden and not exported', async () => {
    const page = await openOverlay();
    drag(page, [[100, 100], [300, 250]]);
    page.button('rect').click();
    drag(page, [[110, 110], [130, 130]]);
    drag(page, [[200, 150], [260, 200]]);
    page.button('rect').click();
    drag(page, [[250, 220], [290, 220]]);
    eq(page.ev('JSON.stringify(sel)'), '{"x":140,"y":100,"w":200,"h":150}', 'moved');
    const view = page.el('c').getContext('2d');
    eq([...view.getImageData(110, 120, 1, 1).data], [158, 158, 158, 255],
       'the rectangle left outside is dimmed frame in the view');
    const png = await exported(page);
    eq([png.get(60, 75), png.get(120, 75), png.get(90, 50)], [RED, RED, RED],
       'the rectangle inside at its frame place');
    let red = 0;
    for (let y = 0; y < png.h; ++y) {
        for (let x = 0; x < 55; ++x) {
            red += png.get(x, y)[1] < 200 ? 1 : 0;
        }
    }
    eq(red, 0, 'nothing else is red');
});

run();
