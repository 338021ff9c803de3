# The host, from the folders of host/src: the core library and, unless only the unit tests are
# built, the Linux layer, its web process extension and the program.

# The core: everything that talks to the system only through host/src/platform/*.h.
file(GLOB ZORVI_CORE_SOURCES CONFIGURE_DEPENDS
  host/src/base/*.cpp host/src/records/*.cpp host/src/assets/*.cpp host/src/ipc/*.cpp host/src/bridge/*.cpp
  host/src/config/*.cpp host/src/context/*.cpp host/src/capture/*.cpp host/src/output/*.cpp
  host/src/ocr/*.cpp host/src/desktop/*.cpp host/src/commands/*.cpp host/src/app/*.cpp)
list(REMOVE_ITEM ZORVI_CORE_SOURCES ${CMAKE_SOURCE_DIR}/host/src/app/main.cpp)
add_library(zorvi_core STATIC ${ZORVI_CORE_SOURCES} ${ZORVI_GENERATED_CORE_SOURCES})
target_include_directories(zorvi_core PUBLIC host/src ${ZORVI_GENERATED_INCLUDE_DIRS})
target_link_libraries(zorvi_core PUBLIC nlohmann_json::nlohmann_json Threads::Threads PkgConfig::CORE_DEPS)
zorvi_warnings(zorvi_core)
if(ZORVI_GENERATED_DEPENDS)
  add_dependencies(zorvi_core ${ZORVI_GENERATED_DEPENDS})
endif()

if(ZORVI_UNIT_ONLY)
  return()
endif()

# The Linux implementations of platform/ (host/linux/platform/linux): the only code that sees GTK,
# WebKit, X11, Tesseract, OpenCV, OpenCC.
pkg_check_modules(LINUX_DEPS REQUIRED IMPORTED_TARGET
  gtk+-3.0 gtk+-wayland-3.0 gtk-layer-shell-0 webkit2gtk-4.1 ayatana-appindicator3-0.1 x11
  xext xrandr wayland-client tesseract lept opencc)
file(GLOB ZORVI_LINUX_SOURCES CONFIGURE_DEPENDS host/linux/platform/linux/*.cpp)

# Wayland protocols that no Debian package ships, compiled from their XML descriptions.
pkg_get_variable(WAYLAND_SCANNER wayland-scanner wayland_scanner)
set(ZORVI_PROTOCOL_DIR ${CMAKE_BINARY_DIR}/generated/wayland)
file(MAKE_DIRECTORY ${ZORVI_PROTOCOL_DIR})
set(ZORVI_PROTOCOL_SOURCES)
foreach(protocol wlr-screencopy-unstable-v1)
  set(xml ${CMAKE_CURRENT_LIST_DIR}/linux/platform/linux/protocols/${protocol}.xml)
  add_custom_command(
    OUTPUT ${ZORVI_PROTOCOL_DIR}/${protocol}-client.h ${ZORVI_PROTOCOL_DIR}/${protocol}.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${ZORVI_PROTOCOL_DIR}/${protocol}-client.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${ZORVI_PROTOCOL_DIR}/${protocol}.c
    DEPENDS ${xml}
    COMMENT "Generating the ${protocol} protocol code")
  list(APPEND ZORVI_PROTOCOL_SOURCES ${ZORVI_PROTOCOL_DIR}/${protocol}.c
       ${ZORVI_PROTOCOL_DIR}/${protocol}-client.h)
endforeach()

add_library(zorvi_linux STATIC ${ZORVI_LINUX_SOURCES} ${ZORVI_PROTOCOL_SOURCES})
# Its own include root: the core's (host/src) holds no Linux header, so a core file cannot name one.
target_include_directories(zorvi_linux PUBLIC host/linux PRIVATE ${ZORVI_PROTOCOL_DIR})
# Only the modules the recogniser uses: OpenCV's image reader alone would bring more than a
# hundred libraries into the program.
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc dnn)
target_link_libraries(zorvi_linux PUBLIC zorvi_core PkgConfig::LINUX_DEPS ${OpenCV_LIBS})
target_include_directories(zorvi_linux SYSTEM PUBLIC ${OpenCV_INCLUDE_DIRS})
zorvi_warnings(zorvi_linux)

add_executable(zorvi host/src/app/main.cpp)
target_link_libraries(zorvi PRIVATE zorvi_linux zorvi_core)
zorvi_warnings(zorvi)

# The web process extension the shell loads.
include(${CMAKE_CURRENT_LIST_DIR}/linux/platform/linux/webext/webext.cmake)
