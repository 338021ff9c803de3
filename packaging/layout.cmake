# Where the programs find the files they load at run time (base/program_files): beside them in
# the build tree, under the install prefix once installed. The installed folders are handed to
# the program relative to the executable's folder, so that an installed tree works under any
# prefix and as a copy anywhere (make install PREFIX=..., DESTDIR, the Debian package); no path
# of the build tree is compiled into the program.
include(GNUInstallDirs)
# One component for everything: the package and `make install` take all of it, and a test can
# install it under a record of its own (install_manifest_zorvi.txt).
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME zorvi)

# The build tree: every program lands in CMAKE_BINARY_DIR, beside these folders and the marker.
set(ZORVI_WEBEXT_BUILD_DIR ${CMAKE_BINARY_DIR}/web-extensions)
# The models folder: whatever the build puts here is installed as it stands (packaging.cmake).
set(ZORVI_MODELS_BUILD_DIR ${CMAKE_BINARY_DIR}/models)
file(MAKE_DIRECTORY ${ZORVI_MODELS_BUILD_DIR})
file(WRITE ${CMAKE_BINARY_DIR}/zorvi-build-tree
  "Programs beside this file are run from a Zorvi build tree and load their files from it.\n")

# The installed tree, as install destinations (relative to the prefix), in the two folders
# that are the program's own.
set(ZORVI_OWN_INSTALL_DIRS ${CMAKE_INSTALL_LIBDIR}/zorvi ${CMAKE_INSTALL_DATADIR}/zorvi)
set(ZORVI_WEBEXT_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/zorvi/web-extensions)
set(ZORVI_MODELS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/zorvi/models)

# `out` = `dir` (an install destination, or a folder of the build tree) as seen from `from`.
function(zorvi_relative_folder out from dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  file(RELATIVE_PATH relative "${from}" "${dir}")
  set(${out} "${relative}" PARENT_SCOPE)
endfunction()

zorvi_relative_folder(ZORVI_WEBEXT_FROM_BUILD ${CMAKE_BINARY_DIR} ${ZORVI_WEBEXT_BUILD_DIR})
zorvi_relative_folder(ZORVI_MODELS_FROM_BUILD ${CMAKE_BINARY_DIR} ${ZORVI_MODELS_BUILD_DIR})
zorvi_relative_folder(ZORVI_WEBEXT_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${ZORVI_WEBEXT_INSTALL_DIR})
zorvi_relative_folder(ZORVI_MODELS_FROM_BINDIR ${CMAKE_INSTALL_FULL_BINDIR} ${ZORVI_MODELS_INSTALL_DIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/host/src/base/program_files.cpp PROPERTIES
  COMPILE_DEFINITIONS
  "ZORVI_BUILD_WEBEXT_DIR=\"${ZORVI_WEBEXT_FROM_BUILD}\";ZORVI_BUILD_MODELS_DIR=\"${ZORVI_MODELS_FROM_BUILD}\";ZORVI_INSTALLED_WEBEXT_DIR=\"${ZORVI_WEBEXT_FROM_BINDIR}\";ZORVI_INSTALLED_MODELS_DIR=\"${ZORVI_MODELS_FROM_BINDIR}\"")
