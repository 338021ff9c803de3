// The texts of the pages, in the test page itself.
import '/ui/i18n.js';

const { test, eq, run } = ZorviTest;
const I18N = window.ZORVI_I18N;
const t = I18N.t;

// The keys in the order both dictionaries list them.
const KEYS = [
    'ocr.title', 'close', 'copy', 'grip', 'tool.rect', 'tool.ellipse', 'tool.arrow', 'tool.pen',
    'tool.highlight', 'tool.mosaic', 'tool.text', 'tool.label', 'tool.watermark', 'tool.pin',
    'tool.ocr', 'tool.undo', 'tool.save', 'tool.cancel', 'tool.done', 'size.S', 'size.M',
    'size.L', 'font.S', 'font.M', 'font.L', 'mosaic.brush', 'mosaic.box',
    'watermark.placeholder', 'watermark.opacity', 'mode.shot', 'mode.scroll', 'mode.record',
    'mode.ocr', 'notSupported', 'mag.coord', 'mag.copy', 'mag.toggle', 'copied', 'copyFailed',
    'copiedText', 'ocr.working', 'ocr.none', 'ocr.failed', 'encodeFailed', 'failed.copy',
    'failed.save', 'failed.pin', 'pin.tip', 'pin.copied', 'tab.general', 'tab.hotkeys',
    'tab.capture', 'tab.about', 'language', 'language.desc', 'launch', 'launch.desc', 'perm',
    'perm.desc', 'perm.open', 'perm.checking', 'perm.ok', 'perm.bad', 'hk.capture',
    'hk.capture.desc', 'hk.capture.desktop', 'hk.scroll', 'hk.record', 'hk.ocr', 'notYet', 'hk.recording',
    'hk.badKey', 'hk.needMod', 'hk.changed', 'default', 'modeBar', 'modeBar.desc', 'magnifier',
    'magnifier.desc', 'ocrLang', 'ocrLang.desc', 'ocrLang.zh-Hans', 'ocrLang.zh-Hant',
    'ocrLang.en', 'ocrLang.ja', 'ocrLang.ko', 'saveDir', 'saveDir.desc', 'saveDir.default',
    'choose', 'autoSave', 'autoSave.desc', 'about.tagline', 'about.config', 'about.reset',
    'about.resetDone', 'desktop', 'settingsTitle',
];

test('before any setLang the texts are English and the markup keeps zh-CN', function () {
    eq(I18N.lang, 'en');
    eq(document.documentElement.lang, 'zh-CN');
    eq(t('desktop'), 'Desktop');
});

test('both dictionaries hold the same keys in the same order', async function () {
    const source = await (await fetch('/ui/i18n.js')).text();
    const keysOf = function (name) {
        const block = source.split('const ' + name + ' = {')[1].split('\n    };')[0];
        return Array.from(block.matchAll(/^ {8}"([^"]+)":/gm), function (m) { return m[1]; });
    };
    eq(keysOf('en'), KEYS, 'en');
    eq(keysOf('zh'), KEYS, 'zh');
});

test('every key has its own text in both languages', function () {
    for (const lang of ['en', 'zh']) {
        I18N.setLang(lang);
        for (const key of KEYS) {
            if (t(key) === key || t(key) === '') {
                throw new Error(lang + ' has no text for ' + key);
            }
        }
    }
});

// Texts whose blanks and special characters are easy to lose.
const EXACT = [
    { lang: 'zh', key: 'tool.undo', text: '撤销  Ctrl+Z' },
    { lang: 'en', key: 'tool.undo', text: 'Undo  Ctrl+Z' },
    { lang: 'en', key: 'tool.save', text: 'Download  Ctrl+S' },
    { lang: 'zh', key: 'tool.cancel', text: '取消  Esc' },
    { lang: 'en', key: 'tool.done', text: 'Done  Enter' },
    { lang: 'en', key: 'about.config', text: 'Config file: ' },
    { lang: 'zh', key: 'about.config', text: '配置文件\uFF1A' },
    { lang: 'en', key: 'ocr.working', text: 'Recognizing\u2026' },
    { lang: 'en', key: 'pin.tip',
      text: 'Drag to move \u00B7 Scroll to zoom \u00B7 Ctrl+C copy \u00B7 Double-click or Esc to close' },
    { lang: 'en', key: 'mag.toggle', text: 'Shift \u2192 {fmt}' },
    { lang: 'en', key: 'hk.needMod', text: 'Needs Super, Alt or Ctrl' },
    { lang: 'zh', key: 'hk.needMod', text: '需包含 Super Alt 或 Ctrl' },
    { lang: 'en', key: 'mag.copy', text: 'Ctrl+C copy color' },
    { lang: 'zh', key: 'mag.copy', text: 'Ctrl+C 复制颜色' },
    { lang: 'zh', key: 'hk.capture.desc',
      text: '点击后按下组合键录入\uFF0C需包含 Super\u3001Alt 或 Ctrl\uFF1BEsc 取消' },
    { lang: 'zh', key: 'launch.desc',
      text: '登录后自动在菜单栏运行 Zorvi\uFF08可在 系统设置 \u203A 登录项 里查看\uFF09' },
    { lang: 'zh', key: 'settingsTitle', text: 'Zorvi 设置' },
];
for (const row of EXACT) {
    test('exact text of ' + row.key + ' in ' + row.lang, function () {
        I18N.setLang(row.lang);
        eq(t(row.key), row.text);
    });
}

// Linux keyboards have no Command, Option or Control signs: a page chord is typed with Ctrl and a
// global chord's Cmd is the Super key, named as GTK's accelerator labels name them.
test('no text in either language names a key by a sign these keyboards lack', function () {
    for (const lang of ['en', 'zh']) {
        I18N.setLang(lang);
        for (const key of KEYS) {
            if (/[\u2318\u2325\u2303\u21E7]/.test(t(key))) {
                throw new Error(lang + ' ' + key + ': ' + t(key));
            }
        }
    }
});

test('a key that neither dictionary holds comes back as itself', function () {
    for (const lang of ['en', 'zh']) {
        I18N.setLang(lang);
        eq(t('no.such.key'), 'no.such.key', lang);
        eq(t('constructor'), 'constructor', lang);
        eq(t('__proto__'), '__proto__', lang);
        eq(t('toString'), 'toString', lang);
    }
});

const FILLED = [
    { name: 'notSupported en', lang: 'en', key: 'notSupported',
      params: { name: 'Record screen' }, text: 'Record screen is not available yet' },
    { name: 'notSupported zh', lang: 'zh', key: 'notSupported', params: { name: '录屏' },
      text: '录屏 暂未支持' },
    { name: 'mag.coord en', lang: 'en', key: 'mag.coord', params: { x: 12, y: 40 },
      text: 'X 12, Y 40' },
    { name: 'mag.coord zh', lang: 'zh', key: 'mag.coord', params: { x: 12, y: 40 },
      text: '坐标 12, 40' },
    { name: 'numbers in decimal form', lang: 'en', key: 'mag.coord',
      params: { x: -3, y: 1.5 }, text: 'X -3, Y 1.5' },
    { name: 'a placeholder without its parameter stays', lang: 'en', key: 'copied',
      params: undefined, text: 'Copied {t}' },
    { name: 'a parameter whose placeholder is absent changes nothing', lang: 'en',
      key: 'copied', params: { e: 'x' }, text: 'Copied {t}' },
    { name: 'a placeholder in a value is filled by a later parameter', lang: 'en',
      key: 'mag.coord', params: { x: '{y}', y: 7 }, text: 'X 7, Y 7' },
    { name: 'a placeholder in a value is left by an earlier parameter', lang: 'en',
      key: 'mag.coord', params: { x: 5, y: '{x}' }, text: 'X 5, Y {x}' },
    { name: 'the value is inserted as plain text', lang: 'en', key: 'hk.changed',
      params: { k: '$& .* {k}' }, text: 'Screenshot shortcut is now $& .* {k}' },
];
for (const row of FILLED) {
    test('placeholders: ' + row.name, function () {
        I18N.setLang(row.lang);
        eq(t(row.key, row.params), row.text);
    });
}

const ENGLISH = [
    { name: 'zh-CN', args: ['zh-CN'] },
    { name: 'ZH', args: ['ZH'] },
    { name: 'empty text', args: [''] },
    { name: 'no value', args: [] },
    { name: 'null', args: [null] },
    { name: 'en', args: ['en'] },
];
for (const row of ENGLISH) {
    test('setLang with ' + row.name + ' gives English', function () {
        I18N.setLang('zh');
        I18N.setLang.apply(null, row.args);
        eq(I18N.lang, 'en');
        eq(document.documentElement.lang, 'en');
        eq(t('desktop'), 'Desktop');
    });
}

test('setLang with zh gives Chinese and the document language zh-CN', function () {
    I18N.setLang('en');
    I18N.setLang('zh');
    eq(I18N.lang, 'zh');
    eq(document.documentElement.lang, 'zh-CN');
    eq(t('desktop'), '桌面');
});

test('the language is read-only and LANGS lists the two choices', function () {
    I18N.setLang('en');
    try {
        I18N.lang = 'zh';
    } catch (e) {
        // Frozen: strict code gets a TypeError, which is the point.
    }
    eq(I18N.lang, 'en');
    eq(I18N.LANGS, [['en', 'English'], ['zh', '简体中文']]);
    eq(Object.keys(I18N).sort(), ['LANGS', 'lang', 'setLang', 't']);
});

run();
