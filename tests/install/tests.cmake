# make install's tree and make deb's package, checked from outside (tests/install).

# The tree under an unusual prefix in a scratch DESTDIR, the installed program's text mode on
# its own models, and the uninstall. No display needed.
add_test(NAME install_tree
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/install_tree_test.py ${CMAKE_BINARY_DIR}
          ${CMAKE_SOURCE_DIR} ${ZORVI_WEBEXT_INSTALL_DIR} ${ZORVI_MODELS_INSTALL_DIR})
set_tests_properties(install_tree PROPERTIES LABELS install TIMEOUT 180)

# The Debian package: its control fields and files, and the self-test of its program unpacked
# into a fresh folder.
add_test(NAME gui_package_deb
  COMMAND ${CMAKE_SOURCE_DIR}/tests/gui_env.sh --monitors 1280x720+0+0 --screen 1280x720 --
          /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/package_test.py ${CMAKE_BINARY_DIR}
          ${CMAKE_SOURCE_DIR} ${ZORVI_WEBEXT_INSTALL_DIR} ${ZORVI_MODELS_INSTALL_DIR})
set_tests_properties(gui_package_deb PROPERTIES LABELS "gui;install" TIMEOUT 600)
