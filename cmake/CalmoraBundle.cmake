# The build lays out the application bundle the programs expect to run from:
#   Calmora.app/Contents/{Info.plist, MacOS/, Resources/, Library/LaunchServices/CalmoraHelper.app/...}
set(CALMORA_BUNDLE_DIR ${CMAKE_BINARY_DIR}/Calmora.app)
set(CALMORA_BUNDLE_CONTENTS ${CALMORA_BUNDLE_DIR}/Contents)
set(CALMORA_MAIN_EXE_DIR ${CALMORA_BUNDLE_CONTENTS}/MacOS)
set(CALMORA_RESOURCES_DIR ${CALMORA_BUNDLE_CONTENTS}/Resources)
set(CALMORA_HELPER_BUNDLE_DIR ${CALMORA_BUNDLE_CONTENTS}/Library/LaunchServices/CalmoraHelper.app)
set(CALMORA_HELPER_EXE_DIR ${CALMORA_HELPER_BUNDLE_DIR}/Contents/MacOS)

file(MAKE_DIRECTORY ${CALMORA_MAIN_EXE_DIR} ${CALMORA_RESOURCES_DIR} ${CALMORA_HELPER_EXE_DIR})

set(CALMORA_BUNDLE_NAME Calmora)
set(CALMORA_BUNDLE_IDENTIFIER com.calmora.Calmora)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${CALMORA_BUNDLE_CONTENTS}/Info.plist @ONLY)
set(CALMORA_BUNDLE_NAME CalmoraHelper)
set(CALMORA_BUNDLE_IDENTIFIER com.calmora.CalmoraHelper)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Info.plist.in ${CALMORA_HELPER_BUNDLE_DIR}/Contents/Info.plist @ONLY)

# Resources are copied on every build so an edited catalogue reaches the bundle.
file(GLOB CALMORA_RESOURCE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
# The helper bundle carries the service settings and the icon of its notices: it reads nothing else from
# its bundle.
set(CALMORA_HELPER_RESOURCES_DIR ${CALMORA_HELPER_BUNDLE_DIR}/Contents/Resources)
if(CALMORA_RESOURCE_FILES)
  add_custom_target(bundle_resources ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CALMORA_RESOURCE_FILES} ${CALMORA_RESOURCES_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CALMORA_HELPER_RESOURCES_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/service.json
            ${PROJECT_SOURCE_DIR}/resources/calmora.svg ${CALMORA_HELPER_RESOURCES_DIR}
    COMMENT "Copying resources into Calmora.app"
    VERBATIM)
else()
  add_custom_target(bundle_resources ALL)
endif()

# calmora_bundle_program(TARGET main|helper): put a program's executable where the bundle wants it.
function(calmora_bundle_program target kind)
  if(kind STREQUAL "main")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CALMORA_MAIN_EXE_DIR})
  else()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CALMORA_HELPER_EXE_DIR})
  endif()
  add_dependencies(${target} bundle_resources)
endfunction()
