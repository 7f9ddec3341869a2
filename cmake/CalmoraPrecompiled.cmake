# Precompiled headers: the outside headers nearly every file includes (the standard library, nlohmann/json,
# GoogleTest, Qt Widgets) are parsed once per build instead of once per file, which is most of a Qt file's
# compile time. Four donor targets each precompile one set; every library and test program reuses the set
# that fits it (calmora_use_precompiled). A donor is built with the same flags as its users, since GCC takes
# a precompiled header only where the code-generation options agree (-fPIC for Qt's libraries, -fPIE for
# Qt's programs); -Winvalid-pch with -Werror makes a mismatch an error rather than a slow build.
#
# The headers are included into every file of a user, so a file that forgets one of these includes still
# compiles here; configure with -DCALMORA_PCH=OFF to check that every file includes what it uses.
option(CALMORA_PCH "Precompile the heavy outside headers" ON)

set(calmora_plain_headers
  <algorithm> <array> <atomic> <chrono> <cstddef> <cstdint> <filesystem> <fstream> <functional> <future> <map>
  <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view> <thread> <utility> <vector>
  <nlohmann/json.hpp>)
set(calmora_qt_headers
  ${calmora_plain_headers}
  <QAbstractButton> <QApplication> <QCheckBox> <QColor> <QCoreApplication> <QEvent> <QFrame> <QGridLayout>
  <QHBoxLayout> <QHeaderView> <QIcon> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QObject> <QPainter>
  <QPainterPath> <QPixmap> <QPointer> <QPushButton> <QSettings> <QString> <QStringList> <QTableView> <QTimer>
  <QToolButton> <QUrl> <QVBoxLayout> <QWidget>)

if(NOT CALMORA_PCH)
  function(calmora_use_precompiled target kind)
  endfunction()
  return()
endif()

set(calmora_donor_dir ${CMAKE_BINARY_DIR}/precompiled)
file(WRITE ${calmora_donor_dir}/library.cpp "// Precompiles the headers; nothing else.\n")
file(WRITE ${calmora_donor_dir}/program.cpp "// Precompiles the headers; nothing else.\nint main() { return 0; }\n")

# Non-Qt libraries and programs.
add_library(calmora_precompiled_plain OBJECT ${calmora_donor_dir}/library.cpp)
target_link_libraries(calmora_precompiled_plain PRIVATE nlohmann_json::nlohmann_json)
target_precompile_headers(calmora_precompiled_plain PRIVATE ${calmora_plain_headers})
# Qt's libraries are position-independent code.
add_library(calmora_precompiled_qt OBJECT ${calmora_donor_dir}/library.cpp)
target_link_libraries(calmora_precompiled_qt PRIVATE nlohmann_json::nlohmann_json Qt6::Widgets Qt6::Svg)
target_precompile_headers(calmora_precompiled_qt PRIVATE ${calmora_qt_headers})

if(CALMORA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  add_library(calmora_precompiled_test OBJECT ${calmora_donor_dir}/library.cpp)
  target_link_libraries(calmora_precompiled_test PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
  target_precompile_headers(calmora_precompiled_test PRIVATE ${calmora_plain_headers} <gtest/gtest.h>)
  # Qt's test programs are position-independent executables: their donor is a (trivial) program too.
  add_executable(calmora_precompiled_qt_test ${calmora_donor_dir}/program.cpp)
  target_link_libraries(calmora_precompiled_qt_test PRIVATE nlohmann_json::nlohmann_json GTest::gtest
    Qt6::Widgets Qt6::Svg Qt6::Test)
  target_precompile_headers(calmora_precompiled_qt_test PRIVATE
    ${calmora_qt_headers} <gtest/gtest.h> <QSignalSpy> <QTest>)
endif()

# calmora_use_precompiled(TARGET KIND): TARGET's files start from the precompiled headers of KIND (plain, qt,
# test or qt_test). Every donor and user compiles with -pthread (which GIO's flags bring to some), as a
# header precompiled without its _REENTRANT does not serve a file compiled with it.
function(calmora_use_precompiled target kind)
  target_precompile_headers(${target} REUSE_FROM calmora_precompiled_${kind})
  target_compile_options(${target} PRIVATE -pthread)
endfunction()
foreach(kind plain qt test qt_test)
  if(TARGET calmora_precompiled_${kind})
    target_compile_options(calmora_precompiled_${kind} PRIVATE -pthread)
  endif()
endforeach()
