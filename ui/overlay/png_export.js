/*
 * The export of the selection with its annotations as PNG bytes.
 * Uses annotation_paint.js, state.js; also i18n.js.
 */
// The selection with the committed annotations as PNG bytes (an ArrayBuffer: a Blob request body
// breaks the engine).
async function exportPng() {
    const s = { x: sel.x, y: sel.y, w: sel.w, h: sel.h };
    const out = document.createElement('canvas');
    out.width = s.w;
    out.height = s.h;
    const o = out.getContext('2d');
    o.translate(-s.x, -s.y);
    paintAnnotations(o);
    const blob = await new Promise((resolve) => out.toBlob(resolve, 'image/png'));
    if (!blob) {
        throw new Error(t('encodeFailed'));
    }
    return await blob.arrayBuffer();
}

