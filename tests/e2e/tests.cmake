include(${CMAKE_SOURCE_DIR}/tests/linux/tests.cmake)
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
    GtkPanels.FolderPanelReturnsTheTypedFolderAndNothingOnEscape
    SpawnOpener.PassesTheAddressAsOneArgumentWithoutAShellAndDoesNotWait)
  add_test(NAME gui.${scenario}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --wm --
      $<TARGET_FILE:zorvi_output_gui_tests> --gtest_filter=${scenario})
  set_tests_properties(gui.${scenario} PROPERTIES LABELS gui TIMEOUT 60)
endforeach()
