// The settings page with real keys. Driven by with_keys.sh, which clicks the strip above the
// page and then types super+shift+a, ctrl+alt+shift+super+k, super+KP_1 and Escape, each when
// the strip's colour asks for it. These are X key events as a user makes them, so the test shows
// how WebKitGTK reports the Super key to the recorder.
import { openSettings } from './settings_fixture.js';

const { test, eq, run } = ZorviTest;

// The strip the script clicks and reads, with the page's frame under it.
const strip = document.createElement('div');
strip.id = 'start';
strip.style.height = '40px';
document.body.prepend(strip);
const below = document.createElement('style');
below.textContent = 'iframe { top: 40px; }';
document.head.append(below);

// Tells the script that step n may come: a click for 0, the n-th chord after that.
function ready(n) {
    document.getElementById('start').style.background = 'rgb(' + n + ', 255, 0)';
}

// The whole click, so that the press's own move of the focus is over before the field
// takes it.
const clicked = new Promise(function (resolve) {
    document.addEventListener('click', function (e) {
        if (e.isTrusted) {
            resolve();
        }
    });
});

const waitFor = (check, what) => ZorviTest.waitFor(check, what, 8000);

test('typed chords with Super record as the host registers them', async function () {
    const page = await openSettings({ tab: 'hotkeys', config: { hotkeys:
        { capture: 'Ctrl+Alt+S' } } });
    const field = page.hotkeyField();
    const hotkeys = function () {
        return page.host.stored().map(function (c) { return c.hotkeys.capture; });
    };
    ready(0);
    await clicked;
    field.click();
    ready(1);
    await waitFor(function () { return hotkeys().length === 1; }, 'super+shift+a');
    eq(hotkeys(), ['Cmd+Shift+A']);
    eq(field.textContent, 'Super+Shift+A');

    field.click();
    ready(2);
    await waitFor(function () { return hotkeys().length === 2; }, 'ctrl+alt+shift+super+k');
    eq(hotkeys(), ['Cmd+Shift+A', 'Cmd+Ctrl+Alt+Shift+K']);

    field.click();
    ready(3);
    await waitFor(function () { return field.textContent !== 'Press keys…'; }, 'super+KP_1');
    eq(field.textContent, 'Unsupported key');
    ready(4);

    await waitFor(function () { return !field.classList.contains('recording'); }, 'Escape');
    eq(field.textContent, 'Super+Ctrl+Alt+Shift+K');
    eq(page.host.closed, 0, 'window closes');
    eq(hotkeys().length, 2, 'stores');
});

run();
