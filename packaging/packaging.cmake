# What `make install` puts under the prefix (GNUInstallDirs; the program's own folders are in
# packaging/layout.cmake) and the Debian package that `make deb` makes of it with CPack. The
# web extension's rule is in its own build file (webext.cmake).

install(TARGETS zorvi RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# `make install` and cpack build what they install first (the Makefile); the test programs
# are not part of it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The models folder as the build left it: a model file put there by any target that zorvi
# depends on is installed without a rule of its own.
install(DIRECTORY ${ZORVI_MODELS_BUILD_DIR}/ DESTINATION ${ZORVI_MODELS_INSTALL_DIR})

# The application's entry, with the path of the program as installed.
install(CODE "
  set(ZORVI_DESKTOP_TEMPLATE \"${CMAKE_CURRENT_LIST_DIR}/app.zorvi.desktop.in\")
  set(ZORVI_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(ZORVI_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install_desktop_entry.cmake\")
")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/app.zorvi.desktop.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The application icon in the hicolor theme under the desktop entry's name, and the status
# icon under the name the status item asks for.
set(ZORVI_ICON_THEME ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
file(GLOB ZORVI_THEME_ICONS ${CMAKE_SOURCE_DIR}/host/icons/hicolor/*x*.png)
foreach(icon ${ZORVI_THEME_ICONS})
  get_filename_component(size ${icon} NAME_WE)
  install(FILES ${icon} DESTINATION ${ZORVI_ICON_THEME}/${size}/apps RENAME app.zorvi.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/host/icons/icon.png
        DESTINATION ${ZORVI_ICON_THEME}/512x512/apps RENAME app.zorvi.png)
install(FILES ${CMAKE_SOURCE_DIR}/host/icons/icon.svg
        DESTINATION ${ZORVI_ICON_THEME}/scalable/apps RENAME app.zorvi.svg)
install(FILES ${CMAKE_SOURCE_DIR}/host/icons/tray-symbolic.svg
        DESTINATION ${ZORVI_ICON_THEME}/symbolic/apps RENAME zorvi-tray-symbolic.svg)

# The record of the install names the program's own folders too, after every file: uninstall
# (packaging/uninstall.cmake) removes them once they are empty.
install(CODE "
  foreach(folder ${ZORVI_OWN_INSTALL_DIRS})
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${folder}\")
  endforeach()
")

# The Debian package: the same tree under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zorvi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The install runs with DESTDIR and the prefix /usr, so that the desktop entry names
# /usr/bin/zorvi.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screenshot tool in the status bar")
# Below the summary line of the package's description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "One hot key (Super+Shift+A by default) freezes every display; an overlay on
each display lets you select a region, annotate it, read colours and extract
its text, and the result goes to the clipboard, a PNG file or a pinned window
that stays above the others. Needs an X11 session.")
set(ZORVI_PACKAGE_MAINTAINER "Zorvi developers" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${ZORVI_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries, from what the program and the web extension link (dpkg-shlibdeps) ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# ... and what they load without linking it: the SVG reader of the status icon, and the
# system's text-recognition data for each language whose float model the package lacks.
set(ZORVI_RUNTIME_PACKAGES librsvg2-common)
foreach(model ${ZORVI_TESSERACT_MODELS})
  if(NOT model IN_LIST ZORVI_SHIPPED_TESSERACT_MODELS)
    string(REPLACE "_" "-" language ${model})
    list(APPEND ZORVI_RUNTIME_PACKAGES tesseract-ocr-${language})
  endif()
endforeach()
list(JOIN ZORVI_RUNTIME_PACKAGES ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# Links open with xdg-open; the Chinese interface needs a CJK font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-noto-cjk")
include(CPack)
