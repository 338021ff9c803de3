/*
 * Finishing and cancelling, the pointer (press, move, drag, release, double click, context
 * menu) and the keyboard.
 * Uses annotation_editor.js, annotation_paint.js, annotation_tools.js, bars.js, constants.js,
 * drawing.js, geometry.js, key_rules.js, png_export.js, startup.js, state.js, sub_toolbar.js,
 * text_panel.js.
 */
// ---- Finishing ----

async function finish(action) {
    if (!sel || busy) {
        return;
    }
    commitEditing();
    busy = true;
    // Taken together with the image, before any wait, so that both describe the same selection.
    const headers = finishHeaders(action, monitor, sel);
    try {
        const png = await exportPng();
        await host.invoke('finish_capture', png, { headers: headers });
    } catch (e) {
        busy = false;
        showHint(t('failed.' + action, { e: String(e) }), 4000);
    }
}

function cancel() {
    if (busy) {
        return;
    }
    busy = true;
    host.invoke('cancel_capture').catch(() => {});
}

// ---- Pointer ----

function onPress(e) {
    if (e.button !== 0 || busy) {
        return;
    }
    hideCtx();
    if (editing) {
        commitEditing();
        return;
    }
    const p = toPhys(e);
    if (sel) {
        const handle = hitHandle(sel, p, L(HANDLE_HIT));
        if (handle) {
            drag = { kind: 'resize', handle: handle, start: { x: sel.x, y: sel.y, w: sel.w, h: sel.h } };
            draw();
            return;
        }
        const dot = hitLabelDot(p);
        if (dot) {
            dot.flip = !dot.flip;
            rebuildAnno();
            draw();
            return;
        }
        const inside = inSel(p);
        if (inside && tool && tool !== 'ocr') {
            toolPress(p);
            return;
        }
        if (inside && !tool) {
            drag = { kind: 'move', dx: p.x - sel.x, dy: p.y - sel.y };
            return;
        }
        if (tool && tool !== 'ocr') {
            return;
        }
    }
    closeOcr();
    objects = [];
    redoStack = [];
    tbManual = null;
    tool = null;
    refreshToolbar();
    buildSub();
    drag = { kind: 'create', o: p };
    sel = { x: p.x, y: p.y, w: 0, h: 0 };
    rebuildAnno();
    draw();
}

function onMove(e) {
    if (gripDrag) {
        tbManual = { left: e.clientX - gripDrag.ox, top: e.clientY - gripDrag.oy };
        placeUI();
        return;
    }
    lastMove = e;
    updateMag(e);
    if (!drag) {
        updateCursor();
        return;
    }
    dragTo(e);
}

// Carries the gesture under way to the pointer of a move or of the release.
function dragTo(e) {
    const p = toPhys(e);
    if (drag.kind === 'create') {
        // Kept inside the frame: a pointer dragged onto a neighbouring display would otherwise
        // give a selection that reaches past this display's pixels.
        sel = norm(drag.o, { x: clamp(p.x, 0, W), y: clamp(p.y, 0, H) });
        draw();
    } else if (drag.kind === 'move') {
        sel = moveSel(sel, p, drag.dx, drag.dy, W, H);
        rebuildAnno();
        draw();
    } else if (drag.kind === 'resize') {
        sel = resizeSel(drag.start, drag.handle, p, W, H);
        rebuildAnno();
        draw();
    } else if (drag.kind === 'draw') {
        toolMove(clampSel(p));
    }
}

function onRelease(e) {
    if (gripDrag) {
        gripDrag = null;
        const grip = $('tb').querySelector('.grip');
        if (grip) {
            grip.classList.remove('grabbing');
        }
        return;
    }
    if (!drag) {
        return;
    }
    const action = drag.finish;
    endDrag(e);
    if (action) {
        finish(action);
    }
}

// The engine hands the page key presses apart from pointer events: a finishing key typed just
// after a release can come before that release and the moves ahead of it, and would finish the
// half-made selection. While a gesture is under way, the key waits for its release.
function finishWhenReleased(action) {
    if (drag) {
        drag.finish = action;
        return;
    }
    finish(action);
}

function endDrag(e) {
    // The release point counts as the gesture's last position: the engine may hand the page the
    // release before the last move that preceded it, or without it.
    dragTo(e);
    const d = drag;
    drag = null;
    if (d.kind === 'create') {
        if (sel.w < 2 || sel.h < 2) {
            sel = null;
            draw();
            updateMag(e);
            return;
        }
        updateMag(null);
        draw();
        if (mode === 'ocr') {
            runOcr();
        }
    } else if (d.kind === 'draw') {
        toolRelease();
        draw();
    } else {
        draw();
    }
    updateCursor();
}

function onDoubleClick(e) {
    if (sel && !tool && inSel(toPhys(e))) {
        finish('copy');
    }
}

function onContextMenu(e) {
    e.preventDefault();
    if (editing) {
        commitEditing();
        return;
    }
    if (!sel) {
        cancel();
        return;
    }
    sel = null;
    drag = null;
    objects = [];
    redoStack = [];
    live = null;
    tool = null;
    tbManual = null;
    closeOcr();
    refreshToolbar();
    buildSub();
    rebuildAnno();
    draw();
    updateMag(e);
}

// ---- Keyboard ----

function inPanelOrField(el) {
    if (!el) {
        return false;
    }
    const body = $('ocrBody');
    if (el === body || body.contains(el)) {
        return true;
    }
    return el.tagName === 'INPUT' && $('sub').contains(el);
}

function onKey(e) {
    const rule = keyRule(e, {
        editing: !!editing,
        inField: inPanelOrField(document.activeElement),
        hasSel: !!sel,
    });
    switch (rule) {
    case 'commitEditor':
        e.preventDefault();
        commitEditing();
        break;
    case 'leaveField':
        e.preventDefault();
        document.activeElement.blur();
        closeOcr();
        break;
    case 'toggleFormat':
        colorFmt = colorFmt === 'hex' ? 'rgb' : 'hex';
        updateMag(lastMove);
        break;
    case 'copyColor':
        e.preventDefault();
        copyColor();
        break;
    case 'escape':
        e.preventDefault();
        if (ocrOpen) {
            closeOcr();
            draw();
        } else {
            cancel();
        }
        break;
    case 'finishCopy':
        e.preventDefault();
        finishWhenReleased('copy');
        break;
    case 'undo':
        e.preventDefault();
        undo();
        break;
    case 'redo':
        e.preventDefault();
        redo();
        break;
    case 'finishSave':
        e.preventDefault();
        finishWhenReleased('save');
        break;
    default:
        break;
    }
}

