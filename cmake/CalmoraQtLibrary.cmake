# calmora_qt_library(NAME DEPENDS dep...)
# A Qt library for one folder of src/app or src/screens. Like calmora_library, every .cpp of the folder is
# a source; moc runs on its headers. Two optional subfolders:
#   images/        every file is compiled into the library under :/NAME/ (for example :/controls/eye.svg)
#   translations/  NAME_zh_CN.ts and NAME_en.ts; lrelease compiles them into the library under :/i18n/,
#                  and the update_translations target refreshes them from the sources with lupdate.
function(calmora_qt_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  set(target calmora_${name})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC ON)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC Qt6::Widgets Qt6::Svg ${ARG_DEPENDS})

  file(GLOB images CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/images/*)
  if(images)
    qt_add_resources(${target} ${target}_images PREFIX /${name} BASE ${CMAKE_CURRENT_SOURCE_DIR}/images
      FILES ${images})
  endif()

  file(GLOB ts_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/translations/*.ts)
  if(ts_files)
    # No source locations in the files, so a moved line does not change every translation file.
    qt_add_translations(${target} TS_FILES ${ts_files} RESOURCE_PREFIX /i18n
      LUPDATE_OPTIONS -locations none -no-obsolete -source-language en)
  endif()
endfunction()
