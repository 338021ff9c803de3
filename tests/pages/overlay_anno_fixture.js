// The overlay page in a frame of the test page, with a scripted host that records the finish
// bodies, and the pointer, key and export helpers the annotation tests share.
const AnnoFixture = (function () {
    'use strict';
    const { sleep, waitFor: until } = ZorviTest;

    // Frames: 'white', 'black', 'ramp' (red x mod 256, green y mod 256, blue 255) or 'grid'
    // (white with black rows and columns at every multiple of 8).
    function frameBytes(win, w, h, kind) {
        const bytes = new win.Uint8Array(8 + w * h * 4);
        const head = new DataView(bytes.buffer);
        head.setUint32(0, w, true);
        head.setUint32(4, h, true);
        for (let i = 8, n = 0; n < w * h; ++n, i += 4) {
            const x = n % w;
            const y = Math.floor(n / w);
            const line = x % 8 === 0 || y % 8 === 0;
            const v = kind === 'white' ? [255, 255, 255] : kind === 'black' ? [0, 0, 0]
                    : kind === 'grid' ? (line ? [0, 0, 0] : [255, 255, 255])
                    : [x & 255, y & 255, 255];
            bytes.set([v[0], v[1], v[2], 255], i);
        }
        return bytes.buffer;
    }

    // A scripted host that records the finish bodies and the event handlers; `finish` 'ok'
    // answers, 'hang' never does.
    // With `language` it has a configuration of that UI language.
    function scriptedHost(opt) {
        const host = { ready: false, readies: 0, finishes: [], cancels: 0, handlers: {} };
        host.apiFor = (win) => ({
            invoke(cmd, args, options) {
                if (cmd === 'get_frame') {
                    return Promise.resolve(frameBytes(win, opt.fw, opt.fh, opt.frame));
                }
                if (cmd === 'overlay_ready') {
                    host.ready = true;
                    host.readies += 1;
                } else if (cmd === 'finish_capture') {
                    host.finishes.push({ body: args, headers: options.headers });
                    return opt.finish === 'hang' ? new Promise(() => {}) : Promise.resolve('ok');
                } else if (cmd === 'cancel_capture') {
                    host.cancels += 1;
                }
                if (cmd === 'get_config') {
                    return opt.language ? Promise.resolve({ general: { language: opt.language } })
                                        : Promise.reject('none');
                }
                return Promise.resolve(null);
            },
            event: {
                listen(name, handler) {
                    host.handlers[name] = handler;
                    return Promise.resolve(() => {});
                },
            },
        });
        return host;
    }

    window.zorviHostFor = (frameElement, win) => ({ api: frameElement.zorviHost.apiFor(win),
                                                    monitor: 3 });

    // The overlay page in a vw × vh frame (400 × 300 unless given), the frame fw × fh pixels
    // (sx = fw / vw).
    async function open(options) {
        const opt = Object.assign({ fw: 400, fh: 300, vw: 400, vh: 300, frame: 'white',
                                    finish: 'ok' }, options);
        const fx = ZorviTest.frame('/ui/overlay.html', scriptedHost(opt), opt.vw, opt.vh);
        fx.objects = () => JSON.parse(fx.ev('JSON.stringify(objects)'));
        fx.button = (id) => fx.el('tb').querySelector('button[data-id="' + id + '"]');
        await until(() => fx.host.ready, 'overlay_ready');
        return fx;
    }

    function mouse(fx, type, x, y, extra) {
        const onCanvas = ['mousedown', 'contextmenu'].includes(type);
        const e = new fx.win.MouseEvent(type, Object.assign(
            { bubbles: true, cancelable: true, clientX: x, clientY: y, button: 0 }, extra || {}));
        (onCanvas ? fx.el('c') : fx.doc.body).dispatchEvent(e);
        return e;
    }

    function drag(fx, points) {
        mouse(fx, 'mousedown', points[0][0], points[0][1]);
        for (const [x, y] of points.slice(1)) {
            mouse(fx, 'mousemove', x, y);
        }
        const last = points[points.length - 1];
        mouse(fx, 'mouseup', last[0], last[1]);
    }

    function key(fx, name, mods) {
        const e = new fx.win.KeyboardEvent('keydown', Object.assign(
            { key: name, bubbles: true, cancelable: true }, mods || {}));
        (fx.doc.activeElement || fx.doc.body).dispatchEvent(e);
        return e;
    }

    // A press with the default a real press would have, as a sub-toolbar choice gets it.
    function press(fx, el) {
        const down = new fx.win.MouseEvent('mousedown', { bubbles: true, cancelable: true });
        el.dispatchEvent(down);
        el.click();
        return down.defaultPrevented;
    }

    async function openEditor(fx, toolId, x, y) {
        fx.button(toolId).click();
        mouse(fx, 'mousedown', x, y);
        mouse(fx, 'mouseup', x, y);
        await until(() => fx.doc.activeElement === fx.el('editor'), 'the editor focused');
    }

    // The PNG of the last finish decoded into pixels: get(x, y) gives [r, g, b, a].
    async function exported(fx) {
        fx.button('done').click();
        await until(() => fx.host.finishes.length > 0, 'finish_capture');
        const sent = fx.host.finishes[fx.host.finishes.length - 1];
        const image = await createImageBitmap(new Blob([sent.body], { type: 'image/png' }));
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

    function near(actual, expected, tolerance, what) {
        const off = actual.some((v, i) => Math.abs(v - expected[i]) > tolerance);
        if (off) {
            throw new Error(what + ': got ' + JSON.stringify(actual) + ', expected ' +
                            JSON.stringify(expected) + ' within ' + tolerance);
        }
    }

    const RED = [245, 74, 69, 255];
    const WHITE = [255, 255, 255, 255];

    return {
        sleep: sleep, until: until, open: open, mouse: mouse, drag: drag, key: key, press: press,
        openEditor: openEditor, exported: exported, near: near, RED: RED, WHITE: WHITE,
    };
})();
