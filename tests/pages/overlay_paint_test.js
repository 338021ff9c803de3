// The overlay's repainting by damaged rectangles, and the buffers it gives back.
import { openOverlay, mouse, drag } from './overlay_fixture.js';

const { test, eq, run, waitFor } = ZorviTest;

// The canvas against the whole scene painted afresh on a canvas of its own: repainting only
// the damaged parts must leave the very pixels a full repaint would.
function sameAsFull(page, what) {
    const diff = page.ev(`(() => {
        const ref = document.createElement('canvas');
        ref.width = W;
        ref.height = H;
        paintRect(ref.getContext('2d'), { x: 0, y: 0, w: W, h: H });
        const a = new Uint32Array(ctx.getImageData(0, 0, W, H).data.buffer);
        const b = new Uint32Array(ref.getContext('2d').getImageData(0, 0, W, H).data.buffer);
        ref.width = 0;
        let n = 0;
        let first = -1;
        for (let i = 0; i < a.length; ++i) {
            if (a[i] !== b[i]) {
                n += 1;
                first = first < 0 ? i : first;
            }
        }
        return n === 0 ? null : n + ' pixels differ, the first at (' + first % W + ', ' +
                                Math.floor(first / W) + ')';
    })()`);
    eq(diff, null, what);
}

test('repainting after each pointer step leaves the pixels of a full repaint', async () => {
    // At scale 2 over a ramp, so that the handles and border are wide and every pixel
    // differs from its neighbours. Each step is [event, x, y] or a tool button to click.
    const gestures = [
        { name: 'a rubber band growing, shrinking and crossing its origin',
          steps: [['mousedown', 60, 60], ['mousemove', 200, 150], ['mousemove', 120, 90],
                  ['mousemove', 300, 250], ['mousemove', 30, 20], ['mousemove', 399, 299],
                  ['mousemove', 80, 70], ['mouseup', 250, 200]] },
        { name: 'annotations drawn while they are drawn',
          steps: ['rect', ['mousedown', 100, 90], ['mousemove', 150, 120],
                  ['mousemove', 130, 180], ['mouseup', 130, 180],
                  'highlight', ['mousedown', 90, 100], ['mousemove', 200, 110],
                  ['mouseup', 220, 190],
                  'mosaic', ['mousedown', 180, 80], ['mousemove', 240, 150],
                  ['mouseup', 240, 150],
                  'arrow', ['mousedown', 80, 190], ['mousemove', 300, 60],
                  ['mouseup', 245, 75], 'arrow'] },
        { name: 'the selection moved, against the edges and far away',
          steps: [['mousedown', 150, 150], ['mousemove', 152, 151], ['mousemove', 100, 90],
                  ['mousemove', 0, 0], ['mousemove', 390, 290], ['mousemove', 200, 150],
                  ['mouseup', 200, 150]] },
        { name: 'a corner handle dragged out and past the opposite corner',
          steps: [['handle'], ['mousemove', 20, 30], ['mousemove', 380, 20],
                  ['mousemove', 400, 300], ['mouseup', 310, 260]] },
        { name: 'an edge handle dragged with the annotations on',
          steps: [['edge'], ['mousemove', 150, 10], ['mousemove', 150, 290],
                  ['mouseup', 150, 200]] },
    ];
    const page = await openOverlay({ fw: 800, fh: 600, frame: 'ramp' });
    sameAsFull(page, 'before a selection');
    for (const g of gestures) {
        g.steps.forEach((step, i) => {
            const what = g.name + ', step ' + i;
            if (typeof step === 'string') {
                page.button(step).click();
            } else if (step[0] === 'handle' || step[0] === 'edge') {
                // The bottom-right corner or the middle of the bottom edge, in logical px.
                const s = JSON.parse(page.ev('JSON.stringify(sel)'));
                const x = step[0] === 'handle' ? (s.x + s.w) / 2 : (s.x + s.w / 2) / 2;
                mouse(page, 'mousedown', x, (s.y + s.h) / 2);
                eq(page.ev('drag && drag.kind'), 'resize', what + ': on a handle');
            } else {
                mouse(page, step[0], step[1], step[2]);
            }
            sameAsFull(page, what);
        });
    }
    eq(page.objects().map((o) => o.type), ['rect', 'highlight', 'mosaicBrush', 'arrow'],
       'the annotations drawn');
    page.button('undo').click();
    sameAsFull(page, 'after an undo');
    mouse(page, 'contextmenu', 200, 150, { button: 2 });
    sameAsFull(page, 'after the selection is dropped');
});

test('a reset gives back every full-size buffer and the frame, capture after capture',
     async () => {
    const page = await openOverlay();
    const layers = '[anno, scratch, pixCache]';
    const sizes = (list) => list.map((k) => [k.width, k.height]);
    for (let capture = 1; capture <= 10; ++capture) {
        const what = 'capture ' + capture;
        drag(page, [[10, 10], [200, 150]]);
        eq(page.ev(layers), [null, null, null], what + ': no layers before an annotation');
        page.button('mosaic').click();
        drag(page, [[50, 50], [100, 80]]);
        eq(page.ev('objects.length'), 1, what + ': a mosaic stroke');
        const kept = page.ev('[c, frame, anno, scratch, pixCache]');
        eq(sizes(kept), [[400, 300], [400, 300], [400, 300], [400, 300], [400, 300]],
           what + ': in use');
        page.host.fire('zorvi://reset');
        eq(sizes(kept), [[0, 0], [0, 0], [0, 0], [0, 0], [0, 0]], what + ': given back');
        eq(page.ev('[frame, framePixels, anno, scratch, pixCache]'),
           [null, null, null, null, null], what + ': nothing held');
        await waitFor(() => page.host.count('overlay_ready') === capture + 1,
                      what + ': the next overlay_ready', 20000);
    }
});

run();
