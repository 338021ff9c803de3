// The overlay page in a frame of the test page with the scripted host of the library, and the
// pointer, key and export helpers that the overlay suites share.
const { waitFor, host, hold, fails, frame, frameBytes, pointer, keydown } = ZorviTest;

// Loads the overlay page in a vw × vh frame (400 × 300 unless given) over a frame of fw × fh
// pixels (the same unless given; sx = fw / vw). Options:
//   frame: the picture of get_frame, a kind of ZorviTest.frameBytes ('white' unless given)
//   frames: the answers to get_frame in turn, the last one kept: 'ok' (the picture), 'fail',
//           or an answer of the scripted host
//   config: the get_config reply (refused without one)
//   finish: the finish_capture reply: 'ok', 'hang' (never answered) or the error text
//   clipboard: the error text of set_clipboard_text (it succeeds without one)
//   monitor: the display id (3 unless given)
//   wait: false to return before overlay_ready
// ocr_region is held until the test answers each call with call.reply(lines) or call.fail(text).
export async function openOverlay(options) {
    const opt = Object.assign({ vw: 400, vh: 300, frame: 'white', frames: ['ok'], finish: 'ok',
                                monitor: 3 }, options);
    const fw = opt.fw || opt.vw;
    const fh = opt.fh || opt.vh;
    const frames = opt.frames.slice();
    const finish = { ok: '已复制', hang: hold }[opt.finish];
    const scripted = host({
        get_frame(args, call) {
            const next = frames.length > 1 ? frames.shift() : frames[0];
            if (next === 'ok') {
                return frameBytes(fw, fh, opt.frame);
            }
            if (next === 'fail') {
                throw '没有进行中的截图';
            }
            return next(args, call);
        },
        get_config: opt.config === undefined ? fails('no config') : opt.config,
        overlay_ready: null,
        finish_capture: finish === undefined ? fails(opt.finish) : finish,
        cancel_capture: null,
        set_clipboard_text: opt.clipboard === undefined ? null : fails(opt.clipboard),
        ocr_region: hold,
        open_url: null,
    }, { monitor: opt.monitor });
    const page = frame('/ui/overlay.html', scripted, opt.vw, opt.vh);
    page.objects = () => JSON.parse(page.ev('JSON.stringify(objects)'));
    page.button = (id) => page.el('tb').querySelector('button[data-id="' + id + '"]');
    page.sel = () => page.ev('sel === null ? null : {x: sel.x, y: sel.y, w: sel.w, h: sel.h}');
    // Whether the element of that id is shown: laid out and not hidden, however it is hidden.
    page.visible = (id) => {
        const style = page.doc.defaultView.getComputedStyle(page.el(id));
        return style.display !== 'none' && style.visibility === 'visible';
    };
    if (opt.wait !== false) {
        await waitFor(() => scripted.count('overlay_ready') > 0, 'overlay_ready');
        // The frame canvas is made once the first view is shown; suites draw into it.
        await waitFor(() => page.ev('frame !== null'), 'the frame canvas');
    }
    return page;
}

// A mouse event at (x, y) in the page: presses, double clicks and right clicks reach the canvas,
// moves and releases the document, as the page listens for them.
export function mouse(page, type, x, y, extra) {
    const onCanvas = ['mousedown', 'dblclick', 'contextmenu'].includes(type);
    return pointer(onCanvas ? page.el('c') : page.doc.body, type,
                   Object.assign({ clientX: x, clientY: y }, extra));
}

// A press at the first point, a move to each later one and the release at the last.
export function drag(page, points) {
    mouse(page, 'mousedown', points[0][0], points[0][1]);
    for (const [x, y] of points.slice(1)) {
        mouse(page, 'mousemove', x, y);
    }
    const last = points[points.length - 1];
    mouse(page, 'mouseup', last[0], last[1]);
}

// A key press with the modifiers of `mods`; answers the event.
export function key(page, name, mods) {
    return keydown(page.doc, Object.assign({ key: name }, mods));
}

export async function openEditor(page, toolId, x, y) {
    page.button(toolId).click();
    mouse(page, 'mousedown', x, y);
    mouse(page, 'mouseup', x, y);
    await waitFor(() => page.doc.activeElement === page.el('editor'), 'the editor focused');
}

// The PNG of the last finish decoded into pixels: get(x, y) gives [r, g, b, a].
export async function exported(page) {
    page.button('done').click();
    await waitFor(() => page.host.count('finish_capture') > 0, 'finish_capture');
    const image = await createImageBitmap(new Blob([page.host.last('finish_capture').args],
                                                   { type: 'image/png' }));
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    const g = canvas.getContext('2d');
    g.drawImage(image, 0, 0);
    const data = g.getImageData(0, 0, image.width, image.height).data;
    return {
        w: image.width,
        h: image.height,
        get(x, y) {
            const i = (y * image.width + x) * 4;
            return [data[i], data[i + 1], data[i + 2], data[i + 3]];
        },
    };
}

export const RED = [245, 74, 69, 255];
export const WHITE = [255, 255, 255, 255];
