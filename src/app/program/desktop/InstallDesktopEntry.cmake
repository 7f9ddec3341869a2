# Runs at install time: writes the desktop entry for the installed program and, unless packaging into a
# staging folder (DESTDIR), makes Calmora the handler of its two URL schemes. Expects CALMORA_SOURCE
# (the .in file) and CMAKE_INSTALL_PREFIX.
set(CALMORA_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/lib/calmora/Calmora.app/Contents/MacOS/Calmora")
# The program's path as the Exec key's first word. Unquoted wherever it can be: the simple launchers of
# bare window managers (xdg-open's own among them) take the first word as it stands, quotes and all.
# Only a path with a blank or a character the key reserves is quoted, as the format then requires.
if(CALMORA_EXECUTABLE MATCHES "^[A-Za-z0-9._/+@,:=-]+$")
  set(CALMORA_EXEC "${CALMORA_EXECUTABLE}")
else()
  # Inside the quotes `"`, `` ` ``, `$` and `\` take a backslash; the file's own escaping doubles it.
  string(REPLACE "\\" "\\\\\\\\" quoted "${CALMORA_EXECUTABLE}")
  string(REPLACE "\"" "\\\\\"" quoted "${quoted}")
  string(REPLACE "`" "\\\\`" quoted "${quoted}")
  string(REPLACE "$" "\\\\$" quoted "${quoted}")
  set(CALMORA_EXEC "\"${quoted}\"")
endif()
set(applications "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
file(MAKE_DIRECTORY "${applications}")
configure_file("${CALMORA_SOURCE}" "${applications}/calmora.desktop" @ONLY)
message(STATUS "Installing: ${applications}/calmora.desktop")

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(UPDATE_DESKTOP_DATABASE update-desktop-database)
if(UPDATE_DESKTOP_DATABASE)
  execute_process(COMMAND "${UPDATE_DESKTOP_DATABASE}" "${applications}" RESULT_VARIABLE status)
endif()
find_program(XDG_MIME xdg-mime)
if(XDG_MIME)
  foreach(scheme calmora brisktide)
    execute_process(COMMAND "${XDG_MIME}" default calmora.desktop "x-scheme-handler/${scheme}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(WARNING "Could not register calmora.desktop for ${scheme}: links will not open Calmora")
    endif()
  endforeach()
else()
  message(WARNING "xdg-mime not found: calmora: and brisktide: links will not open Calmora")
endif()
