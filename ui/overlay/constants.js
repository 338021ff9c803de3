/*
 * Constants of the overlay: the host and text handles, handle and magnifier sizes, the modes
 * and tools, colours and sizes, the per-tool style defaults and the toolbar icons.
 * Uses no other module; also i18n.js and the host's script interface.
 */
'use strict';

const t = window.ZORVI_I18N.t;
const host = window.__ZORVI__;
// One stage of the program's stage trace (a benchmark's); nothing unless the program traces.
const trace = host && typeof host.trace === 'function' ? host.trace : () => {};

const BLUE = '#3370ff';
const HANDLE_R = 4.5;
const HANDLE_HIT = 8;
const MAG_SRC = 15;
const MAG_W = 110;
const HANDLES = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
const CURSORS = {
    nw: 'nwse-resize', se: 'nwse-resize', ne: 'nesw-resize', sw: 'nesw-resize',
    n: 'ns-resize', s: 'ns-resize', e: 'ew-resize', w: 'ew-resize',
};
const MODES = [
    { id: 'shot' },
    { id: 'scroll', na: true },
    { id: 'record', na: true },
    { id: 'ocr' },
];
const TOOLS = [
    { id: 'rect', kind: 'tool', sub: 'stroke' },
    { id: 'ellipse', kind: 'tool', sub: 'stroke' },
    { id: 'arrow', kind: 'tool', sub: 'stroke' },
    { id: 'pen', kind: 'tool', sub: 'stroke' },
    { id: 'highlight', kind: 'tool', sub: 'stroke' },
    { id: 'mosaic', kind: 'tool', sub: 'mosaic' },
    { id: 'text', kind: 'tool', sub: 'font' },
    { id: 'label', kind: 'tool', sub: 'font' },
    { id: 'watermark', kind: 'tool', sub: 'watermark' },
    { id: 'pin', kind: 'action' },
    { id: 'ocr', kind: 'action' },
    { id: 'sep' },
    { id: 'undo', kind: 'action' },
    { id: 'save', kind: 'action' },
    { id: 'cancel', kind: 'action' },
    { id: 'done', kind: 'action' },
];

const COLORS = ['#f54a45', '#ff8800', '#ffc60a', '#34c724', '#14c0ff', '#3370ff', '#7f3bf5',
                '#1f2329', '#ffffff'];
const SIZES = ['S', 'M', 'L'];
// Logical px, scaled by sx when drawn.
const STROKE = { S: 2, M: 4, L: 7 };
const HIGHLIGHT = { S: 10, M: 16, L: 24 };
const MOSAIC = { S: 14, M: 24, L: 40 };
const FONT = { S: 14, M: 18, L: 24 };
// The sub-toolbar's size discs and font-size letters.
const DOT_D = { S: 6, M: 9, L: 12 };
const LETTER_PX = { S: 11, M: 14, L: 17 };

// Per-tool styles, kept for the page's life.
function initialStyles() {
    const stroke = (color) => ({ size: 'M', color: color });
    return {
        rect: stroke('#f54a45'),
        ellipse: stroke('#f54a45'),
        arrow: stroke('#f54a45'),
        pen: stroke('#f54a45'),
        highlight: stroke('#ffc60a'),
        mosaic: { size: 'M', mode: 'brush' },
        text: stroke('#f54a45'),
        label: stroke('#f54a45'),
        watermark: { text: '', opacity: 0.3, color: '#1f2329' },
    };
}

// An icon drawn in the text colour; an attribute given twice would keep its first value, so the
// stroke width is a parameter.
function svg(body, strokeWidth, size) {
    const side = size || 20;
    return '<svg width="' + side + '" height="' + side + '" viewBox="0 0 20 20" fill="none" ' +
        'stroke="currentColor" stroke-linecap="round" stroke-linejoin="round" stroke-width="' +
        (strokeWidth || 1.6) + '">' + body + '</svg>';
}

const GRIP_DOTS = '<g fill="currentColor" stroke="none">' +
    '<circle cx="7" cy="5" r="1.4"/><circle cx="13" cy="5" r="1.4"/>' +
    '<circle cx="7" cy="10" r="1.4"/><circle cx="13" cy="10" r="1.4"/>' +
    '<circle cx="7" cy="15" r="1.4"/><circle cx="13" cy="15" r="1.4"/></g>';

const ICONS = {
    rect: svg('<rect x="3" y="4.5" width="14" height="11" rx="1.5"/>'),
    ellipse: svg('<ellipse cx="10" cy="10" rx="7" ry="5.5"/>'),
    arrow: svg('<path d="M4 16L16 4M9 4h7v7"/>'),
    pen: svg('<path d="M3.5 16.5l1-4L13 4a1.4 1.4 0 0 1 2 0l1 1a1.4 1.4 0 0 1 0 2l-8.5 8.5z' +
        'M11.5 5.5l3 3"/>'),
    highlight: svg('<path d="M6 13l-1.5 1.5M6.5 9.5l4 4M6.5 9.5L13 3l4 4-6.5 6.5M3 17h5"/>'),
    mosaic: svg('<g fill="currentColor" stroke="none"><rect x="3" y="3" width="4.7" height="4.7"/>' +
        '<rect x="12.3" y="3" width="4.7" height="4.7"/><rect x="7.7" y="7.7" width="4.7" height="4.7"/>' +
        '<rect x="3" y="12.3" width="4.7" height="4.7"/><rect x="12.3" y="12.3" width="4.7" height="4.7"/></g>'),
    text: svg('<path d="M4 5h12M10 5v11"/>', 1.8),
    label: svg('<circle cx="5" cy="10" r="2.2" fill="currentColor" stroke="none"/>' +
        '<path d="M7.5 10H9"/><rect x="9" y="6" width="8.5" height="8" rx="2"/>'),
    watermark: svg('<rect x="3" y="4" width="14" height="12" rx="1.5"/>' +
        '<path d="M6 13l2-6 2 6M6.7 11h2.6M13 7v6"/>'),
    pin: svg('<path d="M12 3l5 5-2 1-3 3 .5 3.5-1.5 1.5-3-3L4 17.5M8 11L5 8l1.5-1.5L10 7l3-3z"/>'),
    ocr: svg('<path d="M3 7V4.5A1.5 1.5 0 0 1 4.5 3H7M13 3h2.5A1.5 1.5 0 0 1 17 4.5V7' +
        'M17 13v2.5a1.5 1.5 0 0 1-1.5 1.5H13M7 17H4.5A1.5 1.5 0 0 1 3 15.5V13' +
        'M7.5 13.5l2.5-7 2.5 7M8.3 11.3h3.4"/>'),
    undo: svg('<path d="M7 4L3.5 7.5 7 11M3.5 7.5H12a4.5 4.5 0 0 1 0 9H8"/>'),
    save: svg('<path d="M10 3v9M6.5 8.5L10 12l3.5-3.5M3.5 12.5v3a1.5 1.5 0 0 0 1.5 1.5h10a1.5 1.5 0 0 0 1.5-1.5v-3"/>'),
    cancel: svg('<path d="M5 5l10 10M15 5L5 15"/>', 1.8),
    done: svg('<path d="M4 10.5l4.2 4L16 6"/>', 2),
    brush: svg('<path d="M16.5 3.5l-6.8 6.8M8.3 8.9l2.8 2.8M8.6 10.1c-2.3-.5-4.1 .9-4.1 3.1 ' +
        '0 1.4-.7 2.3-2 2.8 3.6 1.1 7.4 0 6.6-3.4"/>', '', 16),
    box: svg('<rect x="3.5" y="3.5" width="13" height="13" rx="1" stroke-dasharray="2.5 2" ' +
        'stroke-linecap="butt"/>', '', 16),
};

