# Every outside library comes from a Debian package (tools/install-deps.sh installs them).
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost 1.74 REQUIRED)
# Boost.Asio looks for C++20 coroutines only as GCC and MSVC announce them; Clang (with libstdc++) has
# them as well, and the DevTools client is written with them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_definitions(BOOST_ASIO_HAS_CO_AWAIT=1 BOOST_ASIO_HAS_STD_COROUTINE=1)
endif()
find_package(spdlog REQUIRED)
find_package(pugixml REQUIRED)
find_package(X11 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# Notices go to the desktop's notification service over D-Bus through GIO, which lets each call have a
# short timeout (libnotify's calls wait up to the bus's default 25 seconds).
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
# The desktop program asks an X window manager to bring its window forward through Qt's own XCB
# connection (libxcb, which Qt's X11 support loads anyway).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)

# The desktop program's interface. Only src/app and src/screens link Qt.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Charts Test LinguistTools)
