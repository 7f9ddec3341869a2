# The unity build (CALMORA_UNITY_BUILD) compiles a target's files in batches. A file that defines a name of
# its own (in an anonymous namespace) which a neighbour in its folder defines too cannot share a batch with
# it: it is compiled on its own, as is one whose headers' macros would reach its neighbours. Rename the
# clash away to take a file off this list.
function(calmora_keep_out_of_unity_build target)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

calmora_keep_out_of_unity_build(calmora_platform
  src/platform/BackgroundThreads.cpp   # Clock
  src/platform/DevToolsTabWatch.cpp    # Clock
  src/platform/UserServiceManager.cpp) # kCommandBound
calmora_keep_out_of_unity_build(calmora_records
  src/records/SessionHistory.cpp # printLine
  src/records/User.cpp)          # printLine
calmora_keep_out_of_unity_build(calmora_controls
  src/app/controls/StyleSegmentedControl.cpp # kCornerRadius
  src/app/controls/StyleTextField.cpp)       # kCornerRadius
calmora_keep_out_of_unity_build(calmora_home
  src/screens/home/ScheduleSessionViewController.cpp) # kColumnWidth
calmora_keep_out_of_unity_build(calmora_blocklists_screens
  src/screens/blocklists/EditListViewController.cpp) # kSideMargin, kCardRadius, kContext
if(CALMORA_BUILD_TESTS)
  calmora_keep_out_of_unity_build(app_shell_tests
    tests/app/shell/install_test.cpp) # Xlib's macros (None, Bool, Status), which break the Qt headers
  calmora_keep_out_of_unity_build(app_controls_tests
    tests/app/controls/Keyboard_test.cpp           # RecordingPage
    tests/app/controls/SecureTextMasking_test.cpp) # bullets
  calmora_keep_out_of_unity_build(block_tests
    tests/block/helperService_test.cpp          # NoticeRecorder, AppDelegate
    tests/block/helperWebsiteBlocking_test.cpp) # kHelperProgram, kResources
  calmora_keep_out_of_unity_build(block_httpproxy_tests
    tests/block/httpproxy/glueHandler_test.cpp      # tunnelEstablished
    tests/block/httpproxy/proxyHttpServer_test.cpp) # tunnelEstablished
  calmora_keep_out_of_unity_build(blocklists_tests
    tests/blocklists/blocklistManager_test.cpp     # kBuiltin
    tests/blocklists/blocklistSelections_test.cpp) # appNames
  calmora_keep_out_of_unity_build(platform_tests
    tests/platform/localCalendar_test.cpp) # utc
  calmora_keep_out_of_unity_build(records_tests
    tests/records/sessionHistory_test.cpp    # at
    tests/records/sessionSchedule_test.cpp   # local, utc
    tests/records/sessionStretches_test.cpp  # local
    tests/records/user_test.cpp)             # modeOf
  calmora_keep_out_of_unity_build(screens_home_tests
    tests/screens/home/scheduleEditor_test.cpp) # wednesdayMorning
  calmora_keep_out_of_unity_build(values_tests
    tests/values/catalogueEntries_test.cpp) # app
endif()
