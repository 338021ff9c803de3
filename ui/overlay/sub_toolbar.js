/*
 * The annotation tools' sub-toolbar: sizes, colour swatches, watermark fields, and the per-
 * tool style record.
 * Uses annotation_editor.js, annotation_paint.js, bars.js, constants.js, drawing.js, state.js.
 */
// ---- Annotation tools: sub-toolbar, annotations, editor, undo and export ----

// The tool's own style record, or null for an action, "ocr" or no tool.
function toolStyle() {
    return tool && style[tool] ? style[tool] : null;
}

function subKind(id) {
    const entry = TOOLS.find((x) => x.id === id);
    return entry && entry.sub ? entry.sub : null;
}

function subSep() {
    const sep = document.createElement('div');
    sep.className = 'sep';
    return sep;
}

// A choice of the sub-toolbar. Its press keeps the focus where it is, so an open editor stays
// open and shows the new choice.
function subChoice(className, title, chosen, onPick) {
    const el = document.createElement('div');
    el.className = className + (chosen ? ' chosen' : '');
    if (title) {
        el.title = title;
    }
    el.addEventListener('mousedown', (e) => e.preventDefault());
    el.addEventListener('click', onPick);
    return el;
}

function addSizes(sub, st, keyPrefix, className, fill) {
    for (const size of SIZES) {
        const el = subChoice(className, t(keyPrefix + size), st.size === size, () => {
            st.size = size;
            applyEditorStyle();
            buildSub();
        });
        fill(el, size);
        sub.appendChild(el);
    }
}

function addSwatches(sub, st) {
    for (const color of COLORS) {
        const el = subChoice('swatch', '', st.color === color, () => {
            st.color = color;
            if (tool === 'watermark') {
                updateWatermark();
            }
            applyEditorStyle();
            buildSub();
        });
        el.dataset.color = color;
        el.style.background = color;
        sub.appendChild(el);
    }
}

function addWatermarkFields(sub, st) {
    const field = document.createElement('input');
    field.type = 'text';
    field.className = 'wmText';
    field.maxLength = 40;
    field.placeholder = t('watermark.placeholder');
    field.value = st.text;
    field.addEventListener('input', () => {
        st.text = field.value;
        updateWatermark();
    });
    // Its keys stay with it: none reaches the page's bindings.
    field.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter' || e.key === 'Escape') {
            e.preventDefault();
            field.blur();
        }
    });
    sub.appendChild(field);
    const label = document.createElement('span');
    label.className = 'wmLabel';
    label.textContent = t('watermark.opacity');
    sub.appendChild(label);
    const slider = document.createElement('input');
    slider.type = 'range';
    slider.className = 'wmOpacity';
    slider.min = '0.05';
    slider.max = '1';
    slider.step = '0.05';
    slider.value = String(st.opacity);
    slider.addEventListener('input', () => {
        st.opacity = Number(slider.value);
        updateWatermark();
    });
    sub.appendChild(slider);
    setTimeout(() => {
        if (field.isConnected) {
            field.focus();
        }
    }, 0);
}

function buildSub() {
    const sub = $('sub');
    sub.textContent = '';
    const kind = subKind(tool);
    const st = toolStyle();
    if (!kind || !st) {
        sub.style.display = 'none';
        return;
    }
    if (kind === 'stroke' || kind === 'mosaic') {
        addSizes(sub, st, 'size.', 'dot', (el, size) => {
            const disc = document.createElement('span');
            disc.style.width = disc.style.height = DOT_D[size] + 'px';
            el.dataset.size = size;
            el.appendChild(disc);
        });
        sub.appendChild(subSep());
    }
    if (kind === 'stroke') {
        addSwatches(sub, st);
    } else if (kind === 'mosaic') {
        for (const m of ['brush', 'box']) {
            const el = subChoice('mode', '', st.mode === m, () => {
                st.mode = m;
                buildSub();
            });
            el.dataset.mode = m;
            el.innerHTML = ICONS[m];
            const name = document.createElement('span');
            name.textContent = t('mosaic.' + m);
            el.appendChild(name);
            sub.appendChild(el);
        }
    } else if (kind === 'font') {
        addSizes(sub, st, 'font.', 'fsize', (el, size) => {
            el.dataset.size = size;
            el.textContent = 'A';
            el.style.fontSize = LETTER_PX[size] + 'px';
        });
        sub.appendChild(subSep());
        addSwatches(sub, st);
    } else if (kind === 'watermark') {
        addWatermarkFields(sub, st);
        sub.appendChild(subSep());
        addSwatches(sub, st);
    }
    placeUI();
}

// The one watermark follows its style: removed when the text is blank, changed in place, or
// created (which alone empties the redo history).
function updateWatermark() {
    const st = style.watermark;
    const i = objects.findIndex((o) => o.type === 'wm');
    if (st.text.trim() === '') {
        if (i >= 0) {
            objects.splice(i, 1);
        }
    } else if (i >= 0) {
        objects[i].text = st.text;
        objects[i].opacity = st.opacity;
        objects[i].color = st.color;
    } else {
        objects.push({ type: 'wm', text: st.text, opacity: st.opacity, color: st.color });
        redoStack = [];
    }
    rebuildAnno();
    refreshToolbar();
    draw();
}

