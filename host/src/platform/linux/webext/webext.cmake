# The web process extension that carries raw-byte replies over shared memory. WebKit loads it
# from the folder the shell names: the build folder for programs run from there, else the
# installed one.
include(GNUInstallDirs)
pkg_check_modules(WEBEXT_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
set(ZORVI_WEBEXT_BUILD_DIR ${CMAKE_BINARY_DIR}/web-extensions)
set(ZORVI_WEBEXT_INSTALL_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/zorvi/web-extensions)

# The stage trace is the one piece of base/ it takes: plain C library calls, no other part.
add_library(zorvi_webext MODULE ${CMAKE_CURRENT_LIST_DIR}/reply_extension.cpp
  ${CMAKE_SOURCE_DIR}/host/src/base/stage_trace.cpp)
target_link_libraries(zorvi_webext PRIVATE PkgConfig::WEBEXT_DEPS)
# The protocol names it shares with the shell (platform/linux/bridge_protocol.h).
target_include_directories(zorvi_webext PRIVATE ${CMAKE_SOURCE_DIR}/host/src)
set_target_properties(zorvi_webext PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${ZORVI_WEBEXT_BUILD_DIR}
  CXX_VISIBILITY_PRESET hidden)
zorvi_warnings(zorvi_webext)
install(TARGETS zorvi_webext LIBRARY DESTINATION ${ZORVI_WEBEXT_INSTALL_DIR})

target_compile_definitions(zorvi_linux PRIVATE
  ZORVI_BUILD_ROOT="${CMAKE_BINARY_DIR}"
  ZORVI_WEBEXT_BUILD_DIR="${ZORVI_WEBEXT_BUILD_DIR}"
  ZORVI_WEBEXT_INSTALL_DIR="${ZORVI_WEBEXT_INSTALL_DIR}")
add_dependencies(zorvi_linux zorvi_webext)
