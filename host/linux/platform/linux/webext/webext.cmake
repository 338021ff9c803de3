# The web process extension that carries raw-byte replies over shared memory. WebKit loads it
# from the folder the shell names (base/program_files): ZORVI_WEBEXT_BUILD_DIR for programs run
# from the build tree, else the installed ZORVI_WEBEXT_INSTALL_DIR (packaging/layout.cmake).
pkg_check_modules(WEBEXT_DEPS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)

# The stage trace is the one piece of base/ it takes: plain C library calls, no other part.
add_library(zorvi_webext MODULE ${CMAKE_CURRENT_LIST_DIR}/reply_extension.cpp
  ${CMAKE_SOURCE_DIR}/host/src/base/stage_trace.cpp)
target_link_libraries(zorvi_webext PRIVATE PkgConfig::WEBEXT_DEPS)
# The protocol names it shares with the shell (bridge/bridge_protocol.h).
target_include_directories(zorvi_webext PRIVATE ${CMAKE_SOURCE_DIR}/host/src)
set_target_properties(zorvi_webext PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${ZORVI_WEBEXT_BUILD_DIR}
  CXX_VISIBILITY_PRESET hidden)
zorvi_warnings(zorvi_webext)
# A shared object is read, not run: no execute bits.
install(TARGETS zorvi_webext LIBRARY DESTINATION ${ZORVI_WEBEXT_INSTALL_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

add_dependencies(zorvi_linux zorvi_webext)
