/*
 * The mode bar and the main toolbar: building, refreshing, choosing a tool and running an
 * action.
 * Uses annotation_editor.js, constants.js, drawing.js, input.js, state.js, sub_toolbar.js,
 * text_panel.js.
 */
// ---- Mode bar ----

function buildModes() {
    const bar = $('modes');
    bar.textContent = '';
    const grip = document.createElement('div');
    grip.className = 'grip';
    grip.innerHTML = svg(GRIP_DOTS, '', 18);
    bar.appendChild(grip);
    for (const m of MODES) {
        const button = document.createElement('button');
        button.dataset.id = m.id;
        button.textContent = t('mode.' + m.id);
        if (m.na) {
            button.className = 'na';
            button.title = t('notYet');
        } else if (m.id === mode) {
            button.className = 'active';
        }
        button.addEventListener('mousedown', (e) => e.preventDefault());
        button.addEventListener('click', () => {
            if (m.na) {
                showHint(t('notSupported', { name: button.textContent }), 2000);
                return;
            }
            mode = m.id;
            for (const other of bar.querySelectorAll('button')) {
                other.classList.toggle('active', other === button);
            }
        });
        bar.appendChild(button);
    }
    // The bar keeps its presses and moves: the magnifier does not follow the pointer over it.
    bar.addEventListener('mousedown', (e) => e.stopPropagation());
    bar.addEventListener('mousemove', (e) => e.stopPropagation());
}

// ---- Toolbar ----

function buildToolbar() {
    const tb = $('tb');
    tb.textContent = '';
    const grip = document.createElement('div');
    grip.className = 'grip';
    grip.title = t('grip');
    grip.innerHTML = svg(GRIP_DOTS);
    grip.addEventListener('mousedown', (e) => {
        e.preventDefault();
        e.stopPropagation();
        if (e.button !== 0) {
            return;
        }
        const r = tb.getBoundingClientRect();
        gripDrag = { ox: e.clientX - r.left, oy: e.clientY - r.top };
        grip.classList.add('grabbing');
    });
    tb.appendChild(grip);
    for (const entry of TOOLS) {
        if (entry.id === 'sep') {
            const sep = document.createElement('div');
            sep.className = 'sep';
            tb.appendChild(sep);
            continue;
        }
        const button = document.createElement('button');
        button.dataset.id = entry.id;
        button.title = t('tool.' + entry.id);
        button.innerHTML = ICONS[entry.id];
        if (entry.id === 'cancel' || entry.id === 'done') {
            button.classList.add(entry.id);
        }
        button.addEventListener('mousedown', (e) => e.preventDefault());
        button.addEventListener('click', () => {
            if (entry.kind === 'action') {
                runAction(entry.id);
            } else {
                setTool(entry.id);
            }
        });
        tb.appendChild(button);
    }
    wireEditor();
    refreshToolbar();
}

function refreshToolbar() {
    for (const button of $('tb').querySelectorAll('button')) {
        const id = button.dataset.id;
        button.classList.toggle('active', id === tool || (id === 'ocr' && ocrOpen));
        if (id === 'undo') {
            button.disabled = objects.length === 0;
        }
    }
}

function setTool(id) {
    commitEditing();
    tool = tool === id ? null : id;
    closeOcr();
    refreshToolbar();
    buildSub();
    draw();
    updateCursor();
}

function runAction(id) {
    commitEditing();
    if (id === 'undo') {
        undo();
    } else if (id === 'save') {
        finish('save');
    } else if (id === 'cancel') {
        cancel();
    } else if (id === 'done') {
        finish('copy');
    } else if (id === 'pin') {
        finish('pin');
    } else if (id === 'ocr') {
        if (ocrOpen) {
            closeOcr();
        } else {
            runOcr();
        }
        draw();
    }
}

