/*
 * The keyboard's rules with no page state: which rule a key press falls under, in the order
 * they apply.
 * Uses no other module.
 */
function isMeta(e) {
    return e.metaKey || e.ctrlKey;
}

// Which keyboard rule a key press falls under; the first that applies decides. `st` tells
// {editing, inField, hasSel}.
function keyRule(e, st) {
    const key = e.key;
    const letter = typeof key === 'string' && key.length === 1 ? key.toLowerCase() : '';
    if (st.editing) {
        return key === 'Escape' || (key === 'Enter' && isMeta(e)) ? 'commitEditor' : 'leave';
    }
    if (st.inField) {
        return key === 'Escape' ? 'leaveField' : 'leave';
    }
    if (!st.hasSel && key === 'Shift' && !e.repeat) {
        return 'toggleFormat';
    }
    if (!st.hasSel && isMeta(e) && letter === 'c') {
        return 'copyColor';
    }
    if (key === 'Escape') {
        return 'escape';
    }
    if (key === 'Enter') {
        return 'finishCopy';
    }
    if (isMeta(e) && letter === 'z') {
        return e.shiftKey ? 'redo' : 'undo';
    }
    if (isMeta(e) && letter === 's') {
        return 'finishSave';
    }
    if (isMeta(e) && letter === 'c') {
        return 'finishCopy';
    }
    return 'none';
}
