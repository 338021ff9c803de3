/*
 * The hot-key control and its recorder.
 * Uses config.js, form.js, keys.js, page_state.js.
 */
function hotkeyCtl(row) {
    const wrap = el('div', 'ctl');
    const field = el('div', 'hk');
    wrap.append(field);
    if (row.disabled) {
        field.textContent = '—';
        return wrap;
    }
    field.tabIndex = 0;
    let state = 'idle';
    const sync = function () {
        state = 'idle';
        field.classList.remove('recording', 'err');
        field.textContent = pretty(readPath(config, row.key));
    };
    const show = function (what) {
        if (what === 'stored') {
            sync();
        } else if (what === 'recording') {
            field.classList.remove('err');
            field.classList.add('recording');
            field.textContent = t('hk.recording');
        } else {
            field.classList.add('err');
            field.textContent = t(what === 'badKey' ? 'hk.badKey' : 'hk.needMod');
        }
    };
    const step = async function (input, event) {
        const next = recorderStep(state, input, superHeld);
        if (event && next.consume) {
            event.preventDefault();
            event.stopPropagation();
        }
        state = next.state;
        if (next.show) {
            show(next.show);
        }
        if (state === 'recording') {
            field.focus();
        }
        if (next.store !== undefined) {
            field.classList.remove('recording', 'err');
            const stored = await apply(row.key, next.store, sync);
            sync();
            if (stored) {
                say(t('hk.changed', { k: pretty(next.store) }));
            }
        }
    };
    sync();
    field.addEventListener('click', function () {
        step({ type: 'click' });
    });
    field.addEventListener('blur', function () {
        step({ type: 'blur' });
    });
    field.addEventListener('keydown', function (e) {
        step(
            {
                type: 'keydown',
                key: e.key,
                code: e.code,
                metaKey: e.metaKey,
                ctrlKey: e.ctrlKey,
                altKey: e.altKey,
                shiftKey: e.shiftKey,
            },
            e
        );
    });
    wrap.append(
        button(t('default'), async function () {
            await apply(row.key, DEFAULT_HOTKEY, sync);
            sync();
        })
    );
    return wrap;
}

