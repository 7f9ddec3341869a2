# Runs at install time: writes the desktop entry for the installed program and, unless packaging into a
# staging folder (DESTDIR), makes Calmora the handler of its two URL schemes. Expects CALMORA_SOURCE
# (the .in file) and CMAKE_INSTALL_PREFIX.
set(CALMORA_EXECUTABLE "${CMAKE_INSTALL_PREFIX}/lib/calmora/Calmora.app/Contents/MacOS/Calmora")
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
