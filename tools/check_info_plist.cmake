# Dumps the ".info_plist" section of EXECUTABLE to DUMP and compares it with EXPECTED byte for byte.
find_program(OBJCOPY NAMES objcopy REQUIRED)
file(REMOVE ${DUMP})
execute_process(COMMAND ${OBJCOPY} --dump-section .info_plist=${DUMP} ${EXECUTABLE} /dev/null
  RESULT_VARIABLE result ERROR_VARIABLE error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "objcopy could not dump .info_plist from ${EXECUTABLE}: ${error}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${DUMP} ${EXPECTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  file(READ ${DUMP} dumped HEX)
  message(FATAL_ERROR "the .info_plist section differs from ${EXPECTED}; it holds (hex): ${dumped}")
endif()
