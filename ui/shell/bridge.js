// The page side of the window shell, injected before every page's own scripts. Pages reach the
// host only through window.__ZORVI__: commands with `invoke`, host events with `event.listen`,
// their own window with `window.getCurrent()`, and the drag-region marker.
(() => {
    'use strict';
    if (window.__ZORVI__) {
        return;
    }
    const IPC = 'zorvi://localhost/__ipc/';
    const DRAG_MARK = 'data-zorvi-drag-region';
    // event name -> Map(listener id -> handler)
    const listeners = new Map();
    let nextListener = 1;
    // Our web process extension's channel, when the engine loaded it: raw-byte replies come
    // back over shared memory instead of the scheme's stream. Taken off the window so that only
    // this script holds it.
    const channel = typeof window.__zorviReplyChannel === 'function' ? window.__zorviReplyChannel : null;
    delete window.__zorviReplyChannel;
    // The extension cancels every request to the IPC path without a ticket from this function,
    // so that only these requests, whose bodies are bytes or text, reach the host. Taken off the
    // window with the engine's own fetch and Headers before any page script can see or replace
    // them.
    const ticket = typeof window.__zorviBridgeTicket === 'function' ? window.__zorviBridgeTicket : null;
    delete window.__zorviBridgeTicket;
    // The stage trace of a benchmark: the extension offers it only while the program traces.
    const tracer = typeof window.__zorviTrace === 'function' ? window.__zorviTrace : null;
    delete window.__zorviTrace;
    const nativeFetch = window.fetch.bind(window);
    const NativeHeaders = window.Headers;
    const NativeArrayBuffer = window.ArrayBuffer;
    const isView = ArrayBuffer.isView;
    // The commands whose reply is raw bytes.
    const RAW_REPLIES = new Set(['get_frame', 'get_pin']);

    function invokeByChannel(cmd, args) {
        return new Promise((resolve, reject) => {
            channel(cmd, JSON.stringify(args === undefined ? {} : args), (kind, value) => {
                if (kind === 'bytes') {
                    resolve(value);
                } else if (kind === 'error') {
                    reject(String(value));
                } else {
                    try {
                        resolve(JSON.parse(value));
                    } catch (e) {
                        reject(String(e.message || e));
                    }
                }
            });
        });
    }

    function isBufferOrView(value) {
        return value instanceof NativeArrayBuffer || isView(value);
    }

    function isBytes(value) {
        return isBufferOrView(value) || value instanceof Blob;
    }

    function copyHeaders(from, into) {
        if (!from) {
            return;
        }
        const entries = from instanceof NativeHeaders ? from.entries() : Object.entries(from);
        for (const [name, value] of entries) {
            into.set(name, String(value));
        }
    }

    // Resolves with the reply (a JSON value, or an ArrayBuffer for raw bytes) and rejects with
    // the host's error text as a plain string.
    async function invoke(cmd, args, options) {
        if (channel && !isBytes(args) && !(options && options.headers) && RAW_REPLIES.has(String(cmd))) {
            return invokeByChannel(String(cmd), args);
        }
        const headers = new NativeHeaders();
        copyHeaders(options && options.headers, headers);
        let body;
        if (isBytes(args)) {
            // A Blob request body crashes WebKitGTK 2.50 while the host reads it; its bytes do
            // not. Keep this until the engine reads Blob bodies.
            body = args instanceof Blob ? await args.arrayBuffer() : args;
            if (!isBufferOrView(body)) {
                throw 'the body of ' + String(cmd) + ' could not be read as bytes';
            }
            headers.set('Content-Type', 'application/octet-stream');
        } else {
            body = JSON.stringify(args === undefined ? {} : args);
            headers.set('Content-Type', 'application/json');
        }
        let res;
        try {
            const address = IPC + encodeURIComponent(String(cmd));
            res = await nativeFetch(ticket ? address + '?ticket=' + ticket() : address, {
                method: 'POST',
                headers,
                body,
            });
        } catch (e) {
            throw String((e && e.message) || e);
        }
        if (!res.ok) {
            throw await res.text();
        }
        const type = res.headers.get('Content-Type') || '';
        if (type.startsWith('application/octet-stream')) {
            return await res.arrayBuffer();
        }
        return await res.json();
    }

    // Resolves, once the host has accepted the subscription, with the function that ends it.
    async function listen(event, handler) {
        await invoke('event:listen', { event });
        const id = nextListener++;
        if (!listeners.has(event)) {
            listeners.set(event, new Map());
        }
        listeners.get(event).set(id, handler);
        return () => {
            const handlers = listeners.get(event);
            if (handlers && handlers.delete(id)) {
                invoke('event:unlisten', { event, id }).catch(() => {});
            }
        };
    }

    // Called by the host, one call per event sent to this page.
    function dispatch(event, payload) {
        const handlers = listeners.get(event);
        if (!handlers) {
            return;
        }
        for (const [id, handler] of [...handlers]) {
            try {
                handler({ event, id, payload });
            } catch (e) {
                console.error(e);
            }
        }
    }

    const current = Object.freeze({
        close: () => invoke('window:close'),
        setFocus: () => invoke('window:focus'),
        startDragging: () => invoke('window:start_dragging'),
    });

    // Only a press directly on a marked element moves the window, so controls inside a marked
    // background keep their own clicks.
    document.addEventListener(
        'mousedown',
        (e) => {
            if (e.button !== 0 || !(e.target instanceof Element)) {
                return;
            }
            if (!e.target.hasAttribute(DRAG_MARK)) {
                return;
            }
            e.preventDefault();
            current.startDragging().catch(() => {});
        },
        true
    );

    const api = {
        invoke,
        event: Object.freeze({ listen }),
        window: Object.freeze({ getCurrent: () => current }),
    };
    Object.defineProperty(api, '_dispatch', { value: dispatch });
    // trace(stage[, detail]): one line of the program's stage trace, or nothing.
    Object.defineProperty(api, 'trace', {
        value: (stage, detail) => {
            if (tracer) {
                tracer(String(stage), detail === undefined ? '' : String(detail));
            }
        },
    });
    Object.defineProperty(window, '__ZORVI__', { value: Object.freeze(api), enumerable: true });
})();
