# Build-time generators whose output the core carries as read-only data: the packed pages (with
# the shell's own scripts) and the decoded icons.
pkg_check_modules(PACKER_DEPS REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(ICON_TOOL_DEPS REQUIRED IMPORTED_TARGET libpng)

set(ZORVI_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ZORVI_GENERATED_DIR})

# The pages' policies are made with the core's own reader of inline scripts and its digest, so
# that the program serves exactly what it would compute from the bytes.
add_executable(zorvi_pack_pages tools/pack_pages.cpp host/src/assets/page_policy.cpp
                                host/src/base/sha256.cpp)
target_include_directories(zorvi_pack_pages PRIVATE host/src)
target_link_libraries(zorvi_pack_pages PRIVATE PkgConfig::PACKER_DEPS)
zorvi_warnings(zorvi_pack_pages)

add_executable(zorvi_embed_icons tools/embed_icons.cpp)
target_link_libraries(zorvi_embed_icons PRIVATE PkgConfig::ICON_TOOL_DEPS)
zorvi_warnings(zorvi_embed_icons)

# Every page, page module and shell script: a new or removed file reconfigures, an edited one
# repacks. The served files, pages assembled from their modules, also land in ZORVI_SERVED_UI_DIR
# for the tests that load or compare them.
file(GLOB_RECURSE ZORVI_UI_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*)
set(ZORVI_SERVED_UI_DIR ${ZORVI_GENERATED_DIR}/ui)
set(ZORVI_SERVED_UI_FILES)
foreach(served overlay.html pin.html settings.html i18n.js)
  list(APPEND ZORVI_SERVED_UI_FILES ${ZORVI_SERVED_UI_DIR}/${served})
endforeach()
add_custom_command(
  OUTPUT ${ZORVI_GENERATED_DIR}/packed_pages.cpp ${ZORVI_SERVED_UI_FILES}
  COMMAND zorvi_pack_pages ${CMAKE_SOURCE_DIR}/ui ${ZORVI_GENERATED_DIR}/packed_pages.cpp
          ${ZORVI_SERVED_UI_DIR}
  DEPENDS zorvi_pack_pages ${ZORVI_UI_FILES}
  COMMENT "Packing the pages"
  VERBATIM)

add_custom_command(
  OUTPUT ${ZORVI_GENERATED_DIR}/embedded_icons.cpp ${ZORVI_GENERATED_DIR}/window_icon.rgba
  COMMAND zorvi_embed_icons ${CMAKE_SOURCE_DIR}/host/icons/icon.icns
          ${CMAKE_SOURCE_DIR}/host/icons/tray.png ${CMAKE_SOURCE_DIR}/host/icons/tray-symbolic.svg
          ${ZORVI_GENERATED_DIR}/embedded_icons.cpp ${ZORVI_GENERATED_DIR}/window_icon.rgba
  DEPENDS zorvi_embed_icons ${CMAKE_SOURCE_DIR}/host/icons/icon.icns
          ${CMAKE_SOURCE_DIR}/host/icons/tray.png ${CMAKE_SOURCE_DIR}/host/icons/tray-symbolic.svg
  COMMENT "Embedding the icons"
  VERBATIM)
# The assembler pulls the raw pixels in; recompile when they change.
set_source_files_properties(${ZORVI_GENERATED_DIR}/embedded_icons.cpp PROPERTIES
  OBJECT_DEPENDS ${ZORVI_GENERATED_DIR}/window_icon.rgba)

set(ZORVI_GENERATED_CORE_SOURCES
  ${ZORVI_GENERATED_DIR}/packed_pages.cpp ${ZORVI_GENERATED_DIR}/embedded_icons.cpp)
set(ZORVI_GENERATED_INCLUDE_DIRS)
# The target that owns the packing: the core and the page tests both wait for it.
add_custom_target(zorvi_packed_pages DEPENDS ${ZORVI_GENERATED_DIR}/packed_pages.cpp
                                             ${ZORVI_SERVED_UI_FILES})
set(ZORVI_GENERATED_DEPENDS zorvi_packed_pages)

# Assembly from modules: the exact bytes of a page, and a loud stop for each broken ui folder.
add_test(NAME pack_pages_assembly
  COMMAND ${CMAKE_COMMAND} -DPACKER=$<TARGET_FILE:zorvi_pack_pages>
          -DWORK=${CMAKE_BINARY_DIR}/pack_pages_check -P ${CMAKE_SOURCE_DIR}/tools/check_pack_pages.cmake)
set_tests_properties(pack_pages_assembly PROPERTIES LABELS unit)

# Runs once every target of this folder exists. The property list is data nobody references, so
# the link would leave its object file in the archive: keep it by naming its symbol, and check the
# section in the executable byte for byte.
function(zorvi_keep_info_plist)
  target_link_options(zorvi_core INTERFACE "LINKER:--undefined=zorvi_info_plist")
  if(TARGET zorvi)
    add_test(NAME info_plist_section
      COMMAND ${CMAKE_COMMAND} -DEXECUTABLE=$<TARGET_FILE:zorvi>
              -DEXPECTED=${CMAKE_SOURCE_DIR}/tests/unit/info_plist.expected
              -DDUMP=${CMAKE_BINARY_DIR}/info_plist.dumped
              -P ${CMAKE_SOURCE_DIR}/tools/check_info_plist.cmake)
    set_tests_properties(info_plist_section PROPERTIES LABELS unit)
  endif()
  # The asset tests compare the table with the served files the packer leaves beside it.
  if(TARGET zorvi_unit_tests)
    target_compile_definitions(zorvi_unit_tests PRIVATE
      ZORVI_SERVED_UI_DIR="${ZORVI_SERVED_UI_DIR}")
  endif()
endfunction()
cmake_language(DEFER CALL zorvi_keep_info_plist)
