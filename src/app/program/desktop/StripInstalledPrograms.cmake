# Runs at install time, after the bundle is copied: the installed programs lose their symbol tables and
# debugging information (the build folder keeps them). Expects CALMORA_STRIP (the strip program) and
# CMAKE_INSTALL_PREFIX.
set(bundle "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/calmora/Calmora.app")
if(NOT CALMORA_STRIP)
  message(WARNING "No strip program: the installed programs keep their symbols")
  return()
endif()
foreach(program "Contents/MacOS/Calmora"
                "Contents/Library/LaunchServices/CalmoraHelper.app/Contents/MacOS/CalmoraHelper")
  if(EXISTS "${bundle}/${program}")
    execute_process(COMMAND "${CALMORA_STRIP}" --strip-all "${bundle}/${program}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "Could not strip ${bundle}/${program}")
    endif()
    message(STATUS "Stripped: ${bundle}/${program}")
  endif()
endforeach()
