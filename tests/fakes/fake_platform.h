/*
 * Holds one fake of each platform seam and points an App's platform slots at them, so tests can
 * drive several subsystems through one App and then inspect every fake's records.
 */
#pragma once

#include "context/app.h"
#include "fakes/fake_clipboard.h"
#include "fakes/fake_hotkeys.h"
#include "fakes/fake_login_item.h"
#include "fakes/fake_notices.h"
#include "fakes/fake_opener.h"
#include "fakes/fake_panels.h"
#include "fakes/fake_screen.h"
#include "fakes/fake_shell.h"
#include "fakes/fake_tray.h"

namespace zorvi {

// One fake of every seam, wired into an App, for tests that run bodies across subsystems.
struct FakePlatform {
    FakeShell shell;
    FakeTray tray;
    FakeHotKeys hotkeys;
    FakeLoginItem login_item;
    FakeClipboard clipboard;
    FakePanels panels;
    FakeOpener opener;
    FakeScreen screen;
    FakeNotices notices;

    // Stores addresses of this object's members, so the FakePlatform must stay in place and alive
    // for as long as the App uses them.
    void wire(App& app) {
        app.platform.shell = &shell;
        app.platform.tray = &tray;
        app.platform.hotkeys = &hotkeys;
        app.platform.login_item = &login_item;
        app.platform.clipboard = &clipboard;
        app.platform.panels = &panels;
        app.platform.opener = &opener;
        app.platform.screen = &screen;
        app.platform.notices = &notices;
    }
};

} // namespace zorvi
