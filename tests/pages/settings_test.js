// The settings page: key names, the hot-key recorder, the tabs, the rows and their records.
import { openSettings } from './settings_fixture.js';

const { test, eq, run, flags } = ZorviTest;

const HOME = '/home/ann';

// Keys exactly as WebKitGTK reports them under X11: Super and the others by their own
// presses; only Shift, Control and Alt set a flag on later presses.
const SUPER = { key: 'Super', code: 'OSLeft' };
const SHIFT = { key: 'Shift', code: 'ShiftLeft', shiftKey: true };
const CTRL = { key: 'Control', code: 'ControlLeft', ctrlKey: true };
const ALT = { key: 'Alt', code: 'AltLeft', altKey: true };

test('physical key codes give the key names the host reads', async function () {
    const page = await openSettings();
    const ROWS = [
        ['KeyA', 'A'], ['KeyZ', 'Z'], ['Digit0', '0'], ['Digit9', '9'], ['F1', 'F1'],
        ['F12', 'F12'], ['F24', 'F24'], ['Space', 'Space'], ['Enter', 'Enter'],
        ['Backspace', 'Backspace'], ['Delete', 'Delete'], ['Tab', 'Tab'], ['Home', 'Home'],
        ['End', 'End'], ['PageUp', 'PageUp'], ['PageDown', 'PageDown'], ['ArrowUp', 'Up'],
        ['ArrowDown', 'Down'], ['ArrowLeft', 'Left'], ['ArrowRight', 'Right'],
        ['Minus', '-'], ['Equal', '='], ['Comma', ','], ['Period', '.'], ['Slash', '/'],
        ['Semicolon', ';'], ['Quote', "'"], ['BracketLeft', '['], ['BracketRight', ']'],
        ['Backslash', '\u005C'], ['Backquote', '\u0060'],
        ['F0', null], ['F25', null], ['F100', null], ['Escape', null], ['Numpad1', null],
        ['NumpadEnter', null], ['NumpadAdd', null], ['AudioVolumeUp', null],
        ['IntlBackslash', null], ['Keya', null], ['KeyAB', null], ['Digit10', null],
        ['constructor', null], ['toString', null], ['', null],
    ];
    for (const [code, name] of ROWS) {
        eq(page.win.codeToKey(code), name, code);
    }
});

test('pretty names the keys a Linux user presses, joined by plus signs', async function () {
    const page = await openSettings();
    const ROWS = [
        ['Cmd+Shift+A', 'Super+Shift+A'],
        [' cmd + shift + a ', 'Super+Shift+A'],
        ['Command+Option+Control+x', 'Super+Alt+Ctrl+X'],
        ['Super+Meta+CmdOrCtrl+Alt', 'Super+Super+Ctrl+Alt'],
        ['Ctrl+Alt+Delete', 'Ctrl+Alt+Delete'],
        ['CommandOrControl+pageup', 'Ctrl+PageUp'],
        ['Alt+foo', 'Alt+FOO'],
        ['Cmd++A', 'Super+A'],
        ['Cmd+\u005C', 'Super+\u005C'],
        ['', ''],
        [undefined, ''],
        [null, ''],
    ];
    for (const [text, shown] of ROWS) {
        eq(page.win.pretty(text), shown, String(text));
    }
});

test('tilde replaces only a whole leading home folder', async function () {
    const page = await openSettings();
    const ROWS = [
        ['/home/ann/Pictures', '/home/ann', '~/Pictures'],
        ['/home/ann', '/home/ann', '~'],
        ['/home/ann/Pictures', '/home/ann/', '~/Pictures'],
        ['/home/anna/Pictures', '/home/ann', '/home/anna/Pictures'],
        ['/srv/shots', '/home/ann', '/srv/shots'],
        ['/home/ann/Pictures', '', '/home/ann/Pictures'],
        ['', '/home/ann', ''],
    ];
    for (const [path, home, shown] of ROWS) {
        eq(page.win.tilde(path, home), shown, path + ' with ' + home);
    }
});

test('recorder steps outside the key handling', async function () {
    const page = await openSettings();
    const ROWS = [
        { name: 'idle passes other keys on', state: 'idle',
          input: { type: 'keydown', key: 'Escape', code: 'Escape' }, next: { state: 'idle' } },
        { name: 'idle ignores a blur', state: 'idle', input: { type: 'blur' },
          next: { state: 'idle' } },
        { name: 'a click while recording changes nothing', state: 'recording',
          input: { type: 'click' }, next: { state: 'recording' } },
        { name: 'key releases while recording are passed over', state: 'recording',
          input: { type: 'keyup', key: 'A', code: 'KeyA', ctrlKey: true },
          next: { state: 'recording' } },
        { name: 'keys while storing are kept from the window', state: 'storing',
          input: { type: 'keydown', key: 'Escape', code: 'Escape' },
          next: { state: 'storing', consume: true } },
        { name: 'a blur while storing waits for the reply', state: 'storing',
          input: { type: 'blur' }, next: { state: 'storing', consume: false } },
        { name: 'a held Super counts as Cmd', state: 'recording', superHeld: true,
          input: { type: 'keydown', key: '=', code: 'Equal' },
          next: { state: 'storing', store: 'Cmd+=', consume: true } },
    ];
    for (const row of ROWS) {
        eq(page.win.recorderStep(row.state, row.input, Boolean(row.superHeld)), row.next,
           row.name);
    }
});

// Each row: the presses after recording starts, and the hot-key text that gets stored.
const RECORDED = [
    { name: 'Super, Shift and A as the engine reports them', keys: [SUPER, SHIFT,
        { key: 'A', code: 'KeyA', shiftKey: true }], text: 'Cmd+Shift+A',
      toast: 'Screenshot shortcut is now Super+Shift+A' },
    { name: 'Cmd+Shift+A by the meta flag', keys: [
        { key: 'A', code: 'KeyA', metaKey: true, shiftKey: true }], text: 'Cmd+Shift+A',
      toast: 'Screenshot shortcut is now Super+Shift+A' },
    { name: 'all four modifiers pressed Shift, Alt, Ctrl, Super', keys: [SHIFT,
        Object.assign({}, ALT, { shiftKey: true }),
        Object.assign({}, CTRL, { shiftKey: true, altKey: true }),
        { key: 'Super', code: 'OSRight', shiftKey: true, altKey: true, ctrlKey: true },
        { key: 'Dead', code: 'KeyK', shiftKey: true, altKey: true, ctrlKey: true }],
      text: 'Cmd+Ctrl+Alt+Shift+K', toast: 'Screenshot shortcut is now Super+Ctrl+Alt+Shift+K' },
    { name: 'all four by their flags at once', keys: [{ key: 'ä', code: 'KeyQ',
        shiftKey: true, altKey: true, metaKey: true, ctrlKey: true }],
      text: 'Cmd+Ctrl+Alt+Shift+Q', toast: 'Screenshot shortcut is now Super+Ctrl+Alt+Shift+Q' },
    // A letter is named by the key's label in the layout in use, as the host grabs it.
    { name: 'the key labelled A on a French keyboard (in the Q place)', keys: [CTRL,
        { key: 'a', code: 'KeyQ', ctrlKey: true }], text: 'Ctrl+A',
      toast: 'Screenshot shortcut is now Ctrl+A' },
    { name: 'the key labelled Q on a French keyboard, with Shift', keys: [SUPER,
        { key: 'Q', code: 'KeyA', shiftKey: true }], text: 'Cmd+Shift+Q',
      toast: 'Screenshot shortcut is now Super+Shift+Q' },
    { name: 'a letter key of a layout without Latin letters: its place', keys: [ALT,
        { key: '\u0444', code: 'KeyA', altKey: true }], text: 'Alt+A',
      toast: 'Screenshot shortcut is now Alt+A' },
    { name: 'a digit stays in its place where it needs Shift (French)', keys: [SUPER,
        { key: '&', code: 'Digit1' }], text: 'Cmd+1', toast: 'Screenshot shortcut is now Super+1' },
    { name: 'Cmd and the backslash key', keys: [SUPER,
        { key: '\u005C', code: 'Backslash' }], text: 'Cmd+\u005C',
      toast: 'Screenshot shortcut is now Super+\u005C' },
    { name: 'Alt and an arrow', keys: [ALT, { key: 'ArrowLeft', code: 'ArrowLeft',
        altKey: true }], text: 'Alt+Left', toast: 'Screenshot shortcut is now Alt+Left' },
    { name: 'a rejected key first, then a good one', keys: [SUPER,
        { key: '1', code: 'Numpad1' }, { key: 'F5', code: 'F5' }], text: 'Cmd+F5',
      toast: 'Screenshot shortcut is now Super+F5' },
];
for (const row of RECORDED) {
    test('recording: ' + row.name, async function () {
        const page = await openSettings({ tab: 'hotkeys' });
        const field = page.hotkeyField();
        field.click();
        eq(field.textContent, 'Press keys…', 'while recording');
        eq(field.classList.contains('recording'), true, 'recording class');
        for (const key of row.keys) {
            page.keydown(key);
        }
        await page.settle();
        eq(page.host.stored().map(function (c) { return c.hotkeys.capture; }), [row.text]);
        eq(page.get().hotkeys.capture, row.text, 'adopted record');
        eq(field.className, 'hk', 'idle again');
        eq(field.textContent, page.win.pretty(row.text), 'field');
        eq(page.toast(), { text: row.toast, error: false, shown: true, ms: 2200 });
        eq(page.host.closed, 0, 'window closes');
    });
}

// Each row: the presses after recording starts; the recorder keeps recording and shows the
// text and class given, and nothing is stored.
const REFUSED = [
    { name: 'Shift+A alone', keys: [SHIFT, { key: 'A', code: 'KeyA', shiftKey: true }],
      text: 'Needs Super, Alt or Ctrl', err: true },
    { name: 'a plain letter', keys: [{ key: 'a', code: 'KeyA' }], text: 'Needs Super, Alt or Ctrl',
      err: true },
    { name: 'Cmd and a number-pad key', keys: [SUPER, { key: '1', code: 'Numpad1' }],
      text: 'Unsupported key', err: true },
    { name: 'a number-pad key without a modifier is checked as a key first',
      keys: [{ key: 'Enter', code: 'NumpadEnter' }], text: 'Unsupported key', err: true },
    { name: 'modifiers alone', keys: [SUPER, Object.assign({}, CTRL), ALT, SHIFT,
        { key: 'AltGraph', code: 'AltRight' }], text: 'Press keys…', err: false },
];
for (const row of REFUSED) {
    test('refused while recording: ' + row.name, async function () {
        const page = await openSettings({ tab: 'hotkeys' });
        const field = page.hotkeyField();
        field.click();
        for (const key of row.keys) {
            eq(page.keydown(key).defaultPrevented, true, 'default of ' + key.code);
        }
        await page.settle();
        eq(field.textContent, row.text);
        eq(field.classList.contains('err'), row.err, 'err class');
        eq(field.classList.contains('recording'), true, 'still recording');
        eq(page.host.stored(), []);
        eq(page.host.closed, 0, 'window closes');
    });
}

test('Escape while recording ends it and leaves the window open', async function () {
    const page = await openSettings({ tab: 'hotkeys' });
    const field = page.hotkeyField();
    field.click();
    page.keydown({ key: 'A', code: 'KeyA', shiftKey: true });
    page.keydown(SUPER);
    eq(page.keydown({ key: 'Escape', code: 'Escape' }).defaultPrevented, true);
    await page.settle();
    eq(field.className, 'hk');
    eq(field.textContent, 'Super+Shift+A');
    eq(page.host.closed, 0, 'closed while recording');
    eq(page.host.stored(), []);
    page.keyup(SUPER);
    page.keydown({ key: 'Escape', code: 'Escape' });
    await page.settle();
    eq(page.host.closed, 1, 'closed when idle');
});

test('Enter or Space on the focused field starts recording; blur ends it', async function () {
    for (const key of [{ key: 'Enter', code: 'Enter' }, { key: ' ', code: 'Space' }]) {
        const page = await openSettings({ tab: 'hotkeys' });
        const field = page.hotkeyField();
        field.focus();
        eq(page.keydown(key).defaultPrevented, true, key.code + ' prevented');
        eq(field.textContent, 'Press keys…', key.code);
        field.blur();
        eq(field.className, 'hk', key.code + ' after blur');
        eq(field.textContent, 'Super+Shift+A', key.code + ' after blur');
    }
});

const CLOSE_KEYS = [
    { name: 'Escape', keys: [{ key: 'Escape', code: 'Escape' }], closes: 1 },
    { name: 'Ctrl+W', keys: [CTRL, { key: 'w', code: 'KeyW', ctrlKey: true }], closes: 1 },
    { name: 'Ctrl+Shift+W', keys: [{ key: 'W', code: 'KeyW', ctrlKey: true,
        shiftKey: true }], closes: 1 },
    { name: 'Super then W', keys: [SUPER, { key: 'w', code: 'KeyW' }], closes: 1 },
    { name: 'meta flag and W', keys: [{ key: 'w', code: 'KeyW', metaKey: true }],
      closes: 1 },
    { name: 'W alone', keys: [{ key: 'w', code: 'KeyW' }], closes: 0 },
    { name: 'Super released before W', keys: [SUPER, { up: true, key: 'Super',
        code: 'OSLeft' }, { key: 'w', code: 'KeyW' }], closes: 0 },
    { name: 'Alt+W', keys: [{ key: 'w', code: 'KeyW', altKey: true }], closes: 0 },
];
for (const row of CLOSE_KEYS) {
    test('window key ' + row.name, async function () {
        const page = await openSettings();
        for (const key of row.keys) {
            if (key.up) {
                page.keyup(key);
            } else {
                page.keydown(key);
            }
        }
        await page.settle();
        eq(page.host.closed, row.closes);
    });
}

test('a close that fails is passed over', async function () {
    const page = await openSettings({ closeFails: true });
    page.keydown({ key: 'Escape', code: 'Escape' });
    await page.settle();
    eq(page.host.closed, 1);
    eq(page.toast().shown, false);
});

test('a refused hot key restores the field and shows the red toast for 3500 ms',
    async function () {
        const text = 'Could not register Super+Shift+K: the key is grabbed by another client. It ' +
            'may be in use by another app';
        const page = await openSettings({ tab: 'hotkeys', fail: { set_config: text } });
        const field = page.hotkeyField();
        field.click();
        page.keydown(SUPER);
        page.keydown({ key: 'K', code: 'KeyK', shiftKey: true });
        await page.settle();
        eq(page.host.stored().map(function (c) { return c.hotkeys.capture; }),
           ['Cmd+Shift+K'], 'sent');
        eq(page.get().hotkeys.capture, 'Cmd+Shift+A', 'record');
        eq(field.className, 'hk');
        eq(field.textContent, 'Super+Shift+A');
        eq(page.toast(), { text: text, error: true, shown: true, ms: 3500 });
        page.runToastTimer();
        eq(page.toast().shown, false, 'after its time');
    });

test('a refused switch goes back and shows the host text', async function () {
    const text = 'Could not update login item: SMAppService 不可用';
    const page = await openSettings({ fail: { set_config: text } });
    const sw = page.$('[data-row="general.launch_at_login"] .switch');
    eq(sw.getAttribute('aria-checked'), 'false');
    sw.click();
    await page.settle();
    eq(page.host.stored().map(function (c) { return c.general.launch_at_login; }), [true]);
    eq(page.get().general.launch_at_login, false, 'record');
    eq(sw.getAttribute('aria-checked'), 'false');
    eq(sw.classList.contains('on'), false);
    eq(page.toast(), { text: text, error: true, shown: true, ms: 3500 });
});

test('the colours follow the desktop scheme', async function () {
    const page = await openSettings();
    const win = page.$('body').ownerDocument.defaultView;
    const dark = flags().includes('dark');
    eq(win.matchMedia('(prefers-color-scheme: dark)').matches, dark, 'the scheme');
    eq(win.getComputedStyle(page.$('body')).getPropertyValue('--bg').trim(),
       dark ? '#1e1e22' : '#ffffff');
    eq(win.getComputedStyle(page.$('body')).getPropertyValue('--ink').trim(),
       dark ? '#ebebf0' : '#1f2329');
});

test('a switch sends the whole record and adopts the reply', async function () {
    const page = await openSettings({ tab: 'capture', config: { general:
        { language: 'zh-CN' } } });
    const sw = page.$('[data-row="capture.auto_save"] .switch');
    sw.click();
    await page.settle();
    eq(page.host.stored(), [{
        general: { language: 'zh-CN', launch_at_login: false },
        hotkeys: { capture: 'Cmd+Shift+A' },
        capture: { save_dir: '', auto_save: true, mode_bar: true, magnifier: true,
                   ocr_lang: 'zh-Hans' },
    }]);
    eq(page.get().general.language, 'en', 'the host normalised the language');
    eq(sw.getAttribute('aria-checked'), 'true');
    eq(sw.className, 'switch on');
});

test('a refused select goes back to the stored value', async function () {
    const page = await openSettings({ tab: 'capture', fail: { set_config: 'Could not ' +
        'write config: Permission denied (os error 13)' } });
    const list = page.$('[data-row="capture.ocr_lang"] select');
    eq(Array.from(list.options, function (o) { return [o.value, o.textContent]; }), [
        ['zh-Hans', 'Simplified Chinese + English'],
        ['zh-Hant', 'Traditional Chinese + English'],
        ['en', 'English only'], ['ja', 'Japanese + English'], ['ko', 'Korean + English'],
    ]);
    page.choose(list, 'ja');
    await page.settle();
    eq(page.host.stored().map(function (c) { return c.capture.ocr_lang; }), ['ja']);
    eq(list.value, 'zh-Hans');
    eq(page.toast().text, 'Could not write config: Permission denied (os error 13)');
});

test('choosing Chinese switches the texts and the title at once', async function () {
    const page = await openSettings();
    eq(page.doc.title, 'Zorvi Settings');
    page.choose(page.$('[data-row="general.language"] select'), 'zh');
    await page.settle();
    eq(page.host.stored().map(function (c) { return c.general.language; }), ['zh']);
    eq(page.doc.title, 'Zorvi 设置');
    eq(page.doc.documentElement.lang, 'zh-CN');
    eq(page.tabNames(), ['通用', '快捷键', '截图', '关于']);
    eq(page.$('h1').textContent, '通用');
    eq(page.$('[data-row="general.language"] select').value, 'zh');
});

test('a hand-edited language shows no option until one is chosen', async function () {
    const page = await openSettings({ config: { general: { language: 'fr' } } });
    eq(page.$('[data-row="general.language"] select').selectedIndex, -1);
    eq(page.tabNames(), ['General', 'Shortcuts', 'Screenshot', 'About']);
});

test('reset all while Chinese switches to English with the English toast', async function () {
    const page = await openSettings({ tab: 'about', config: {
        general: { language: 'zh', launch_at_login: true },
        hotkeys: { capture: 'Ctrl+Alt+S' },
        capture: { save_dir: '/srv/shots', auto_save: true, mode_bar: false,
                   magnifier: false, ocr_lang: 'ja' },
    } });
    eq(page.$('h1').textContent, '关于');
    page.$('.about button').click();
    await page.settle();
    eq(page.host.stored(), [{
        general: { language: 'en', launch_at_login: false },
        hotkeys: { capture: 'Cmd+Shift+A' },
        capture: { save_dir: '', auto_save: false, mode_bar: true, magnifier: true,
                   ocr_lang: 'zh-Hans' },
    }]);
    eq(page.$('h1').textContent, 'About');
    eq(page.tabNames(), ['General', 'Shortcuts', 'Screenshot', 'About']);
    eq(page.toast(), { text: 'Settings reset to defaults', error: false, shown: true,
                       ms: 2200 });
    eq(page.get().hotkeys.capture, 'Cmd+Shift+A');
});

test('a failed reset keeps the record and the language', async function () {
    const page = await openSettings({ tab: 'about', config: { general: { language: 'zh' } },
                                       fail: { set_config: '写入配置失败：磁盘已满' } });
    page.$('.about button').click();
    await page.settle();
    eq(page.get().general.language, 'zh');
    eq(page.$('h1').textContent, '关于');
    eq(page.toast(), { text: '写入配置失败：磁盘已满', error: true, shown: true, ms: 3500 });
});

test('the stored tab opens, a tab click is stored, an unknown id shows General unmarked',
    async function () {
        let page = await openSettings({ tab: 'capture' });
        eq(page.$('h1').textContent, 'Screenshot');
        eq(page.activeTabs(), ['capture']);
        page.$('[data-tab="hotkeys"]').click();
        eq(page.$('h1').textContent, 'Shortcuts');
        eq(page.activeTabs(), ['hotkeys']);
        eq(localStorage.getItem('zorvi.settings.tab'), 'hotkeys');

        page = await openSettings({ tab: 'printing' });
        eq(page.$('h1').textContent, 'General');
        eq(page.activeTabs(), []);
        eq(page.$$('.row').length, 3, 'rows of General');

        page = await openSettings({ tab: null });
        eq(page.activeTabs(), ['general']);
    });

test('paths under the home folder show with ~', async function () {
    const page = await openSettings({ tab: 'capture', config: { capture:
        { save_dir: HOME + '/Shots' } } });
    const field = page.$('[data-row="capture.save_dir"] .path');
    eq(field.textContent, '~/Shots');
    eq(field.title, '/home/ann/Shots');
    eq(field.classList.contains('muted'), false);
    page.$('[data-tab="about"]').click();
    eq(page.$('.config-path').textContent, '~/.config/app.zorvi.desktop/config.json');
    eq(page.$('.version').textContent, 'v0.1.0');
});

test('the default folder shows muted, and a failed app_info shows full texts',
    async function () {
        let page = await openSettings({ tab: 'capture' });
        let field = page.$('[data-row="capture.save_dir"] .path');
        eq(field.textContent, 'Default: ~/Pictures/Zorvi');
        eq(field.title, '/home/ann/Pictures/Zorvi');
        eq(field.classList.contains('muted'), true);

        page = await openSettings({ tab: 'capture', fail: { app_info: 'no info' },
                                    config: { capture: { save_dir: HOME + '/Shots' } } });
        field = page.$('[data-row="capture.save_dir"] .path');
        eq(field.textContent, '/home/ann/Shots');
        page.$('[data-row="capture.save_dir"] button:last-child').click();
        await page.settle();
        eq(page.host.stored().map(function (c) { return c.capture.save_dir; }), ['']);
        eq(field.textContent, 'Default: ');
        page.$('[data-tab="about"]').click();
        eq(page.$('.version').textContent, 'v');
        eq(page.$('.config-path').textContent, '');
    });

test('choosing a folder stores it, a cancelled chooser changes nothing', async function () {
    const page = await openSettings({ tab: 'capture', picked: null });
    const choose = page.$('[data-row="capture.save_dir"] button');
    eq(choose.textContent, 'Choose…');
    choose.click();
    await page.settle();
    eq(page.host.count('pick_folder'), 1);
    eq(page.host.stored(), []);
    page.host.picked = '/home/ann/Desktop';
    choose.click();
    await page.settle();
    eq(page.host.stored().map(function (c) { return c.capture.save_dir; }),
       ['/home/ann/Desktop']);
    eq(page.$('[data-row="capture.save_dir"] .path').textContent, '~/Desktop');
});

test('the default hot-key button stores Cmd+Shift+A', async function () {
    const page = await openSettings({ tab: 'hotkeys', config: { hotkeys:
        { capture: 'Ctrl+Alt+S' } } });
    const field = page.hotkeyField();
    eq(field.textContent, 'Ctrl+Alt+S');
    page.$('[data-row="hotkeys.capture"] button').click();
    await page.settle();
    eq(page.host.stored().map(function (c) { return c.hotkeys.capture; }),
       ['Cmd+Shift+A']);
    eq(field.textContent, 'Super+Shift+A');
});

test('the rows not built yet show a dash and take no focus', async function () {
    const page = await openSettings({ tab: 'hotkeys' });
    const fields = page.$$('.row.disabled .hk');
    eq(fields.map(function (f) { return f.textContent; }), ['—', '—', '—']);
    eq(fields.map(function (f) { return f.tabIndex; }), [-1, -1, -1]);
    fields[0].click();
    eq(fields[0].textContent, '—');
    eq(page.$$('.row.disabled .desc').map(function (d) { return d.textContent; }),
       ['Not available yet', 'Not available yet', 'Not available yet']);
});

test('where the desktop binds no key for programs, the capture row says to use its own shortcut',
    async function () {
        const rows = [
            ['a desktop that lets the program bind its key', { global: true }, 'en',
             'Click, then press a combination with Super, Alt or Ctrl; Esc cancels'],
            ['a Wayland desktop without a shortcut portal', { global: false }, 'en',
             'This desktop lets no program take a key for itself: bind the command ' +
             'ZORVI_CAPTURE=1 zorvi to a key in the desktop\'s own keyboard shortcut settings'],
            ['the same in Chinese', { global: false }, 'zh',
             '这个桌面不让程序自己注册快捷键：请在桌面自带的键盘快捷键设置里把命令 ' +
             'ZORVI_CAPTURE=1 zorvi 绑定到一个按键'],
            ['no answer', { fail: { hotkey_support: 'no such command' } }, 'en',
             'Click, then press a combination with Super, Alt or Ctrl; Esc cancels'],
        ];
        for (const [name, options, language, want] of rows) {
            const page = await openSettings(Object.assign(
                { tab: 'hotkeys', config: { general: { language: language } } }, options));
            const desc = page.$$('.row:not(.disabled) .desc').map(function (d) {
                return d.textContent;
            });
            eq(desc, [want], name);
        }
    });

test('the permission is checked when shown and again at each window focus',
    async function () {
        const page = await openSettings({ status: false });
        const status = function () {
            return [page.$('.status .dot').className, page.$('.status').textContent];
        };
        eq(status(), ['dot bad', 'Not granted']);
        page.host.status = true;
        page.win.dispatchEvent(new page.win.FocusEvent('focus'));
        await page.settle();
        eq(status(), ['dot ok', 'Granted']);
        eq(page.host.count('screen_capture_status'), 2);
        page.host.fail.screen_capture_status = 'no answer';
        page.win.dispatchEvent(new page.win.FocusEvent('focus'));
        await page.settle();
        eq(status(), ['dot bad', 'Not granted']);
        page.$('[data-row="perm"] button').click();
        await page.settle();
        eq(page.host.count('open_screen_capture_settings'), 1);
        page.$('[data-tab="about"]').click();
        page.win.dispatchEvent(new page.win.FocusEvent('focus'));
        await page.settle();
        eq(page.host.count('screen_capture_status'), 3, 'checks on another tab');
    });

test('a page without a record says why', async function () {
    const page = await openSettings({ fail: { get_config: 'Command get_config not found' } });
    eq(page.$('#content').textContent, 'Command get_config not found');
    page.keydown({ key: 'Escape', code: 'Escape' });
    await page.settle();
    eq(page.host.closed, 1);
});

test('the hook renders, reads the record and lists the tabs', async function () {
    const page = await openSettings();
    const hook = page.win.__ZORVI_SETTINGS__;
    eq(hook.get().hotkeys.capture, 'Cmd+Shift+A');
    eq(hook.tabs().map(function (tab) { return [tab.id, tab.rows.length]; }),
       [['general', 3], ['hotkeys', 4], ['capture', 5], ['about', 1]]);
    page.$('h1').textContent = 'scribbled';
    hook.render();
    eq(page.$('h1').textContent, 'General');
    eq(page.host.calls.map(function (c) { return c.cmd; }).slice(0, 2),
       ['get_config', 'app_info']);
});

run();
