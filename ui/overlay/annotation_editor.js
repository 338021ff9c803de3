/*
 * The text editor of the text and label tools, and undo and redo.
 * Uses annotation_paint.js, bars.js, constants.js, drawing.js, state.js, sub_toolbar.js.
 */
// The editor's commit triggers that are not keys, presses or toolbar clicks; wired once.
function wireEditor() {
    const editor = $('editor');
    editor.addEventListener('blur', () => commitEditing());
    // Any press on the canvas while typing keeps the focus in the editor until the press has
    // committed it, so that a right click commits the text instead of dropping the selection
    // with it.
    $('c').addEventListener('mousedown', (e) => {
        if (editing) {
            e.preventDefault();
        }
    });
}

function startEditing(kind, p) {
    const editor = $('editor');
    const opened = { kind: kind, p: { x: p.x, y: p.y } };
    editing = opened;
    editor.textContent = '';
    applyEditorStyle();
    editor.style.display = 'block';
    setTimeout(() => {
        if (editing === opened) {
            editor.focus();
        }
    }, 0);
}

function applyEditorStyle() {
    if (!editing) {
        return;
    }
    const editor = $('editor');
    const st = style[editing.kind];
    const fs = FONT[st.size];
    editor.style.fontSize = fs + 'px';
    if (editing.kind === 'text') {
        editor.style.color = st.color;
        editor.style.outlineColor = BLUE;
        editor.style.left = P2L(editing.p.x) + 'px';
        editor.style.top = P2L(editing.p.y) + 'px';
    } else {
        editor.style.color = '#1f2329';
        editor.style.outlineColor = st.color;
        editor.style.left = P2L(editing.p.x) + 10 + 6 + 'px';
        editor.style.top = P2L(editing.p.y) - 0.65 * fs + 'px';
    }
}

function commitEditing() {
    if (!editing) {
        return;
    }
    const done = editing;
    editing = null;
    const editor = $('editor');
    const text = editor.innerText.replace(/\n+$/, '');
    editor.textContent = '';
    editor.style.display = 'none';
    if (text.trim() !== '') {
        const st = style[done.kind];
        const o = { type: done.kind, x: done.p.x, y: done.p.y, text: text, fs: FONT[st.size],
                    color: st.color };
        if (done.kind === 'label') {
            o.flip = false;
        }
        objects.push(o);
        redoStack = [];
        rebuildAnno();
        refreshToolbar();
    }
    draw();
}

function afterHistoryStep(o, text) {
    if (o.type === 'wm') {
        style.watermark.text = text;
        if (tool === 'watermark') {
            buildSub();
        }
    }
    rebuildAnno();
    refreshToolbar();
    draw();
}

function undo() {
    commitEditing();
    if (objects.length === 0) {
        return;
    }
    const o = objects.pop();
    redoStack.push(o);
    afterHistoryStep(o, '');
}

function redo() {
    if (redoStack.length === 0) {
        return;
    }
    const o = redoStack.pop();
    objects.push(o);
    afterHistoryStep(o, o.text);
}
