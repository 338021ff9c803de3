# GUI tests of the Linux components, each run in its own Xvfb through tests/gui_env.sh.
find_package(GTest REQUIRED)

add_executable(zorvi_output_gui_tests tests/platform/output_gui_test.cpp)
target_link_libraries(zorvi_output_gui_tests PRIVATE zorvi_linux zorvi_core GTest::gtest)
zorvi_warnings(zorvi_output_gui_tests)

foreach(scenario
    EncodedPng.AnIndependentCheckerSeesFastCompressionAndAFilterChosenPerRow
    GtkClipboard.OffersOurPngBytesAndOtherImageTypes
    GtkClipboard.TextReplacesTheImageAndAWorkerThreadCanWrite
    GtkPanels.SavePanelReturnsTheTypedPathOnReturn
    GtkPanels.SavePanelGivesNothingOnEscape
    GtkPanels.SavePanelAsksBeforeReplacingAFile
    GtkPanels.SavePanelAddsThePngExtensionAndAsksAboutTheFinalName
    GtkPanels.FolderPanelReturnsTheTypedFolderAndNothingOnEscape
    GtkPanels.FolderPanelBelongsToTheWindowThatAskedWithButtonsInItsLanguage
    SpawnOpener.PassesTheAddressAsOneArgumentWithoutAShellAndDoesNotWait)
  add_test(NAME gui.${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --wm --
      $<TARGET_FILE:zorvi_output_gui_tests> --gtest_filter=${scenario})
  # The file chooser would start the session's dconf service, which can outlive the test holding
  # its output open; these panels need no stored settings.
  set_tests_properties(gui.${scenario} PROPERTIES LABELS gui TIMEOUT 60
    ENVIRONMENT "GSETTINGS_BACKEND=memory")
endforeach()

# GUI tests of the status item and the global hot keys, each in its own Xvfb and session bus.
add_executable(zorvi_tray_probe tests/e2e/tray_probe.cpp)
target_link_libraries(zorvi_tray_probe PRIVATE zorvi_linux zorvi_core)
zorvi_warnings(zorvi_tray_probe)

# The Wayland scenarios' pointer: a virtual pointer device of the compositor.
set(pointer_xml ${CMAKE_SOURCE_DIR}/tests/e2e/protocols/wlr-virtual-pointer-unstable-v1.xml)
add_custom_command(
  OUTPUT ${ZORVI_PROTOCOL_DIR}/wlr-virtual-pointer-unstable-v1-client.h
         ${ZORVI_PROTOCOL_DIR}/wlr-virtual-pointer-unstable-v1.c
  COMMAND ${WAYLAND_SCANNER} client-header ${pointer_xml}
          ${ZORVI_PROTOCOL_DIR}/wlr-virtual-pointer-unstable-v1-client.h
  COMMAND ${WAYLAND_SCANNER} private-code ${pointer_xml}
          ${ZORVI_PROTOCOL_DIR}/wlr-virtual-pointer-unstable-v1.c
  DEPENDS ${pointer_xml}
  COMMENT "Generating the wlr-virtual-pointer-unstable-v1 protocol code")
add_executable(zorvi_wl_pointer tests/e2e/wl_pointer.cpp
               ${ZORVI_PROTOCOL_DIR}/wlr-virtual-pointer-unstable-v1.c
               ${ZORVI_PROTOCOL_DIR}/wlr-virtual-pointer-unstable-v1-client.h)
target_include_directories(zorvi_wl_pointer PRIVATE ${ZORVI_PROTOCOL_DIR})
target_link_libraries(zorvi_wl_pointer PRIVATE PkgConfig::LINUX_DEPS)
zorvi_warnings(zorvi_wl_pointer)

add_executable(zorvi_key_holder tests/e2e/key_holder.cpp)
target_link_libraries(zorvi_key_holder PRIVATE PkgConfig::LINUX_DEPS)
zorvi_warnings(zorvi_key_holder)

foreach(scenario tray-menu hotkey-press hotkey-taken hotkey-swap)
  add_test(NAME gui_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/tray_hotkey_test.py ${scenario}
      $<TARGET_FILE:zorvi_tray_probe> $<TARGET_FILE:zorvi_key_holder>)
  set_tests_properties(gui_${scenario} PROPERTIES LABELS gui TIMEOUT 60)
endforeach()

# Tests of the real components under a private Xvfb (label gui), each through tests/gui_env.sh.

add_executable(zorvi_screen_x11_test tests/platform/screen_x11_test.cpp)
target_link_libraries(zorvi_screen_x11_test PRIVATE zorvi_linux zorvi_core GTest::gtest
                      GTest::gtest_main)
zorvi_warnings(zorvi_screen_x11_test)
add_test(NAME screen_x11
         COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0,1280x720+1280+0
                 --screen 2560x720 -- $<TARGET_FILE:zorvi_screen_x11_test>)
set_tests_properties(screen_x11 PROPERTIES LABELS gui TIMEOUT 60)

# The overlay's text panel over rendered text: recognition, a link to the opener, the copy button.
add_test(NAME gui_ocr_panel
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
    /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/ocr_panel_test.py $<TARGET_FILE:zorvi>)
set_tests_properties(gui_ocr_panel PROPERTIES LABELS gui TIMEOUT 120)

# A rectangle drawn on a real capture, copied to the clipboard.
add_test(NAME e2e_annotation_copy
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
          /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/anno_e2e.py $<TARGET_FILE:zorvi>)
set_tests_properties(e2e_annotation_copy PROPERTIES LABELS gui TIMEOUT 90)

# The whole program in self-test mode: one display with two passes, and two displays whose loops
# count their passes together.
add_test(NAME gui_selftest_one_display
         COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720
                 -- ${CMAKE_SOURCE_DIR}/tests/e2e/selftest_e2e.sh $<TARGET_FILE:zorvi> one)
add_test(NAME gui_selftest_two_displays
         COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0,1280x720+1280+0
                 --screen 2560x720
                 -- ${CMAKE_SOURCE_DIR}/tests/e2e/selftest_e2e.sh $<TARGET_FILE:zorvi> two)
set_tests_properties(gui_selftest_one_display gui_selftest_two_displays
                     PROPERTIES LABELS gui TIMEOUT 180)

# The real program from the capture hot key to the overlays and out again, one scenario a
# process, on two monitors side by side.
foreach(scenario two-monitors hotkey-taken-menu clipboard-pixels save-dialog right-click
                 cross-monitor)
  add_test(NAME gui_capture_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0,1280x720+1280+0
      --screen 2560x720 --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/capture_e2e.py ${scenario}
      $<TARGET_FILE:zorvi> $<TARGET_FILE:zorvi_key_holder>)
  set_tests_properties(gui_capture_${scenario} PROPERTIES LABELS gui TIMEOUT 240)
endforeach()

# The stage trace of one capture and one pointer move, on one monitor.
add_test(NAME gui_capture_stage-trace
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
    /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/capture_e2e.py stage-trace
    $<TARGET_FILE:zorvi> $<TARGET_FILE:zorvi_key_holder>)
set_tests_properties(gui_capture_stage-trace PROPERTIES LABELS gui TIMEOUT 120)

# The whole program under Xvfb, one scenario a process, each with its own display, bus and
# files: automatic saving, the pinned window, the save panel, and the settings window changing
# the hot key and the language.
foreach(scenario autosave autosave-same-second pin save settings-hotkey settings-language)
  add_test(NAME gui_app_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/app_e2e.py ${scenario} $<TARGET_FILE:zorvi>)
  set_tests_properties(gui_app_${scenario} PROPERTIES LABELS gui TIMEOUT 240
    ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
endforeach()

# The program on a user's desktop: one instance, the runtime folders (missing, shared with others,
# none usable), its ends, keyboard layouts, the pin's zoom.
foreach(scenario second-instance runtime-folder hostile-runtime-folder no-runtime-folder
        quit-signals hotkey-layouts pin-zoom pin-memory)
  add_test(NAME gui_desktop_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_e2e.py ${scenario} $<TARGET_FILE:zorvi>)
  set_tests_properties(gui_desktop_${scenario} PROPERTIES LABELS gui TIMEOUT 180
    ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
endforeach()

# The settings window with the configured language and the menu's settings entry.
foreach(scenario zh-at-start menu-twice)
  add_test(NAME gui_settings_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/app_e2e.py settings-${scenario}
      $<TARGET_FILE:zorvi>)
  set_tests_properties(gui_settings_${scenario} PROPERTIES LABELS gui TIMEOUT 180
    ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
endforeach()

# The selection's dimming, border, handles and size label on screen under each compositing
# policy, and the frames handed back over 50 cancelled captures.
add_test(NAME e2e_overlay_paint
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
          /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/overlay_paint_e2e.py $<TARGET_FILE:zorvi>)
set_tests_properties(e2e_overlay_paint PROPERTIES LABELS gui TIMEOUT 300)

# The whole program built with ASan and UBSan (ZORVI_SANITIZE, label asan): the capture, finish,
# pin and self-test scenarios above, each through tests/sanitize/run_sanitized.sh, which fails on
# any sanitizer report of ours.
if(ZORVI_SANITIZE)
  # The web extension is loaded into WebKit's web process, which is not built with the sanitizers;
  # an instrumented module there would need the ASan runtime loaded first. It stays plain.
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options zorvi_webext ${property})
    if(options)
      list(REMOVE_ITEM options -fsanitize=address,undefined -fno-sanitize-recover=all)
      set_target_properties(zorvi_webext PROPERTIES ${property} "${options}")
    endif()
  endforeach()
  # WebKit is built without RTTI and, through symbol interposition, calls our instrumented copies
  # of libstdc++'s inline functions (a shared_ptr's release in JSC::VM's destructor); their vptr
  # check then fails on its objects. The unit tests (ZORVI_UNIT_ONLY) keep the check.
  foreach(target zorvi_core zorvi_linux zorvi zorvi_key_holder)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endforeach()
  set(ZORVI_ASAN_RUN ${CMAKE_SOURCE_DIR}/tests/sanitize/run_sanitized.sh)
  set(ZORVI_ASAN_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
  # The app scenarios start their own watcher; the others get one (see with_watcher.sh).
  set(ZORVI_ASAN_WATCHER ${CMAKE_SOURCE_DIR}/tests/sanitize/with_watcher.sh)
  foreach(scenario clipboard-pixels save-dialog)
    add_test(NAME asan_capture_${scenario}
      COMMAND ${ZORVI_ASAN_RUN} ${ZORVI_ASAN_REPORTS}/capture_${scenario}
        ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0,1280x720+1280+0
        --screen 2560x720 -- ${ZORVI_ASAN_WATCHER}
        /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/capture_e2e.py ${scenario}
        $<TARGET_FILE:zorvi> $<TARGET_FILE:zorvi_key_holder>)
    set_tests_properties(asan_capture_${scenario} PROPERTIES LABELS asan TIMEOUT 300)
  endforeach()
  foreach(scenario autosave pin)
    add_test(NAME asan_app_${scenario}
      COMMAND ${ZORVI_ASAN_RUN} ${ZORVI_ASAN_REPORTS}/app_${scenario}
        ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
        /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/app_e2e.py ${scenario} $<TARGET_FILE:zorvi>)
    set_tests_properties(asan_app_${scenario} PROPERTIES LABELS asan TIMEOUT 300
      ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
  endforeach()
  add_test(NAME asan_selftest_one_display
    COMMAND ${ZORVI_ASAN_RUN} ${ZORVI_ASAN_REPORTS}/selftest_one_display
      ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720
      -- ${ZORVI_ASAN_WATCHER} ${CMAKE_SOURCE_DIR}/tests/e2e/selftest_e2e.sh $<TARGET_FILE:zorvi> one)
  set_tests_properties(asan_selftest_one_display PROPERTIES LABELS asan TIMEOUT 300)
endif()

# The same program where users run it: under a stacking window manager (openbox), under a
# compositing one (picom over openbox) and at window scale 2. Each environment runs the scenarios
# whose windows it changes: focus, stacking and moves under the window managers, geometry and
# pixels at scale 2; the rest of the suite stays on the bare server.
set(zorvi_two_monitors --monitors 1280x720+0+0,1280x720+1280+0 --screen 2560x720)
set(zorvi_one_monitor --monitors 1280x720+0+0 --screen 1280x720)
# The desktops' own window managers (kwin_x11, mutter, xfwm4 with its compositor) run what a
# user of each does first: a capture copied pixel for pixel, a pin that takes the keys without a
# click, the hot key after the last pin closed, and the save panel inside the work area of a
# small screen; xfwm4 also at scale 2, and kwin under a French layout with the default hot key.
# Each scenario has its own X server, so ctest runs them side by side (make test's GUI_JOBS).
foreach(env "openbox;--wm;openbox" "picom;--wm;picom" "scale2;--scale;2"
            "kwin;--wm;kwin" "mutter;--wm;mutter" "xfwm4;--wm;xfwm4"
            "xfwm4_scale2;--wm;xfwm4;--scale;2;--screen;2560x1440;--monitors;2560x1440+0+0"
            "kwin_fr;--wm;kwin;--layout;fr")
  list(POP_FRONT env name)
  # An environment with its own screen keeps it; the others get the scenario's own.
  list(FIND env --screen own_screen)
  if(own_screen EQUAL -1)
    set(two_monitors ${zorvi_two_monitors})
    set(one_monitor ${zorvi_one_monitor})
  else()
    set(two_monitors)
    set(one_monitor)
  endif()
  if(name STREQUAL "openbox")
    set(capture_scenarios clipboard-pixels save-dialog cross-monitor)
    set(app_scenarios pin pin-focus keys-back save settings-hotkey settings-language)
    # A window manager's close (Alt+F4) exists only here.
    set(desktop_scenarios pin-wm-close)
  elseif(name MATCHES "^(kwin|mutter)$")
    set(capture_scenarios clipboard-pixels)
    set(app_scenarios copy pin-focus keys-back save-fits)
    set(desktop_scenarios)
  elseif(name STREQUAL "xfwm4")
    # Its compositor draws only the server's one output, which the first test monitor takes:
    # one monitor here.
    set(capture_scenarios)
    set(app_scenarios copy pin-focus keys-back save-fits)
    set(desktop_scenarios)
  elseif(name STREQUAL "xfwm4_scale2")
    set(capture_scenarios)
    set(app_scenarios save-fits)
    set(desktop_scenarios)
  elseif(name STREQUAL "kwin_fr")
    set(capture_scenarios clipboard-pixels)
    set(app_scenarios keys-back)
    set(desktop_scenarios)
  elseif(name STREQUAL "picom")
    set(capture_scenarios clipboard-pixels cross-monitor)
    set(app_scenarios pin pin-focus save settings-hotkey settings-language)
    set(desktop_scenarios)
  else()
    # clipboard-pixels checks the copy pixel for pixel: one frame pixel to one device pixel.
    set(capture_scenarios clipboard-pixels two-monitors cross-monitor)
    set(app_scenarios)
    set(desktop_scenarios)
  endif()
  # The desktops' environments form the desktop matrix, which make test runs side by side even
  # on two cores.
  set(labels gui)
  if(name MATCHES "^(kwin|mutter|xfwm4)")
    set(labels "gui;matrix")
  endif()
  foreach(scenario ${capture_scenarios})
    add_test(NAME gui_${name}_capture_${scenario}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh ${env} ${two_monitors} --
        /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/capture_e2e.py ${scenario}
        $<TARGET_FILE:zorvi> $<TARGET_FILE:zorvi_key_holder>)
    set_tests_properties(gui_${name}_capture_${scenario} PROPERTIES LABELS "${labels}" TIMEOUT 240)
  endforeach()
  foreach(scenario ${app_scenarios})
    add_test(NAME gui_${name}_app_${scenario}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh ${env} ${one_monitor} --
        /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/app_e2e.py ${scenario} $<TARGET_FILE:zorvi>)
    set_tests_properties(gui_${name}_app_${scenario} PROPERTIES LABELS "${labels}" TIMEOUT 240
      ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
  endforeach()
  foreach(scenario ${desktop_scenarios})
    add_test(NAME gui_${name}_desktop_${scenario}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh ${env} ${one_monitor} --
        /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/desktop_e2e.py ${scenario}
        $<TARGET_FILE:zorvi>)
    set_tests_properties(gui_${name}_desktop_${scenario} PROPERTIES LABELS "${labels}" TIMEOUT 240
      ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
  endforeach()
endforeach()

# mutter started after the program, as a session may start both: the overlays were hidden before
# it came and are shown under it.
add_test(NAME gui_mutter_late_app_copy-compositor-later
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh ${zorvi_one_monitor} --
    /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/app_e2e.py copy-compositor-later
    $<TARGET_FILE:zorvi>)
set_tests_properties(gui_mutter_late_app_copy-compositor-later PROPERTIES LABELS "gui;matrix"
  TIMEOUT 400 ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true;ZORVI_TEST_LATE_WM=mutter")

# The whole program in a Wayland session: headless sway with two outputs, as an ordinary user
# even under root, each scenario with its own compositor, bus and files (tests/wayland_env.sh). The portal
# scenario's backend writes its picture to one fixed path, /tmp/out.png: it runs alone.
set(zorvi_wayland_outputs --outputs 1920x1080+0+0,1280x1024+1920+0)
foreach(entry "capture-copy;" "binding;" "pin-annotated;" "save;" "tray;" "over-fullscreen;"
              "xwayland-refusal;--xwayland" "portal;--portal")
  list(POP_FRONT entry scenario)
  add_test(NAME wayland_${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/wayland_env.sh ${zorvi_wayland_outputs} ${entry} --
      /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/e2e/wayland_e2e.py ${scenario}
      $<TARGET_FILE:zorvi> $<TARGET_FILE:zorvi_wl_pointer>)
  set_tests_properties(wayland_${scenario} PROPERTIES LABELS "gui;wayland" TIMEOUT 180
    ENVIRONMENT "MESA_SHADER_CACHE_DISABLE=true")
endforeach()
set_tests_properties(wayland_portal PROPERTIES RESOURCE_LOCK zorvi_portal_out_png)
