# Runs PACKER on small ui folders made under WORK: a page assembles from its modules to exactly the
# expected bytes, and each broken folder stops the packer with its reason. The texts hold no ";":
# CMake would split them as lists.
set(header "/*\n * A module.\n */\n")

# pack_case(<name> <expected exit: ok|fail> <stderr regex or the expected page> <file> <text> ...)
function(pack_case name expect wanted)
  set(ui ${WORK}/${name}/ui)
  file(REMOVE_RECURSE ${WORK}/${name})
  set(files ${ARGN})
  list(LENGTH files count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET files ${i} path)
    list(GET files ${j} text)
    file(WRITE ${ui}/${path} "${text}")
  endforeach()
  execute_process(COMMAND ${PACKER} ${ui} ${WORK}/${name}/packed.cpp ${WORK}/${name}/served
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(expect STREQUAL "ok")
    if(NOT result EQUAL 0)
      message(SEND_ERROR "${name}: the packer failed: ${error}")
      return()
    endif()
    file(READ ${WORK}/${name}/served/page.html served)
    if(NOT served STREQUAL wanted)
      message(SEND_ERROR "${name}: the page was assembled as:\n${served}")
    endif()
  elseif(result EQUAL 0)
    message(SEND_ERROR "${name}: the packer accepted a broken folder")
  elseif(NOT error MATCHES "${wanted}")
    message(SEND_ERROR "${name}: the packer failed without saying \"${wanted}\": ${error}")
  endif()
endfunction()

# The marker lines go, the headers go, and nothing else changes: not the style, not the indented
# line, not a module's own comments, not a page without markers, not a script.
pack_case(assembles ok
  "<style>\nbody {}\n</style>\n<script>\n  keep()\n// a()\na()\n/* b */\nb()\n</script>\n"
  page.html "<style>\n<!-- include page/style.css -->\n</style>\n<script>\n  keep()\n<!-- include page/a.js -->\n<!-- include page/b.js -->\n</script>\n"
  page/style.css "${header}body {}\n"
  page/a.js "${header}// a()\na()\n"
  page/b.js "/* one line */\n/* b */\nb()\n"
  other.html "<!-- a comment -->\n"
  i18n.js "x()\n")
pack_case(missing_module fail "page.html:2: no module page/gone.js"
  page.html "<script>\n<!-- include page/gone.js -->\n</script>\n")
pack_case(module_outside_the_page_folders fail "no module \\.\\./a\\.js"
  page.html "<script>\n<!-- include ../a.js -->\n</script>\n"
  a.js "${header}a()\n")
pack_case(unknown_module fail "module page/stray.js is included by no page"
  page.html "<script>\n<!-- include page/a.js -->\n</script>\n"
  page/a.js "${header}a()\n"
  page/stray.js "${header}stray()\n")
pack_case(included_twice fail "module page/a.js is included twice"
  page.html "<script>\n<!-- include page/a.js -->\n<!-- include page/a.js -->\n</script>\n"
  page/a.js "${header}a()\n")
pack_case(marker_not_alone fail "page.html:2: a marker must be a line of its own"
  page.html "<script>\n    <!-- include page/a.js -->\n</script>\n"
  page/a.js "${header}a()\n")
pack_case(no_header fail "module page/a.js does not begin with its"
  page.html "<script>\n<!-- include page/a.js -->\n</script>\n"
  page/a.js "a()\n")
pack_case(no_final_line_break fail "module page/a.js does not end with a line break"
  page.html "<script>\n<!-- include page/a.js -->\n</script>\n"
  page/a.js "${header}a()")
pack_case(nested_include fail "module page/a.js includes another module"
  page.html "<script>\n<!-- include page/a.js -->\n</script>\n"
  page/a.js "${header}<!-- include page/b.js -->\n"
  page/b.js "${header}b()\n")
