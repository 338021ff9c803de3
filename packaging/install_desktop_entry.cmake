# Runs at install time; install(CODE) of packaging.cmake sets ZORVI_DESKTOP_TEMPLATE and the
# install destinations ZORVI_BINDIR and ZORVI_DATADIR. Writes the application's desktop entry
# with the installed program's path, so that the entry follows the prefix given at install time
# (make install PREFIX=..., cpack).
function(zorvi_installed_path out dir)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()
zorvi_installed_path(bindir "${ZORVI_BINDIR}")
zorvi_installed_path(datadir "${ZORVI_DATADIR}")
set(program "${bindir}/zorvi")
# Exec's rules: a path of plain characters stands as it is; any other is quoted, with ", `, $
# and \ escaped inside the quotes and that backslash escaped again for the string value; % is
# doubled, since a lone one starts a field code.
if(program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(ZORVI_EXEC "${program}")
else()
  string(REPLACE "\\" "\\\\\\\\" quoted "${program}")
  string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\\\`" quoted "${quoted}")
  string(REPLACE "$" "\\\\$" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(ZORVI_EXEC "\"${quoted}\"")
endif()
set(entry "${datadir}/applications/app.zorvi.desktop")
message(STATUS "Installing: $ENV{DESTDIR}${entry}")
file(READ "${ZORVI_DESKTOP_TEMPLATE}" template)
file(CONFIGURE OUTPUT "$ENV{DESTDIR}${entry}" CONTENT "${template}" @ONLY)
# Recorded as file(INSTALL) records what it installs: without DESTDIR.
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${entry}")
