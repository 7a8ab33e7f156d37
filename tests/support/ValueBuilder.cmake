# SPDX-License-Identifier: MIT
# The D-Bus value builder: value trees, in-memory messages made of them and the shapes of a
# managed objects reply. It needs libdbus only, so the benchmarks and the fuzzers' seed writer
# build with it as well as the tests.
include_guard(GLOBAL)
add_library(dbus_value_builder STATIC
    ${CMAKE_CURRENT_LIST_DIR}/DBusValue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DBusValueMessage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ManagedObjects.cpp)
target_include_directories(dbus_value_builder PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(dbus_value_builder PUBLIC PkgConfig::DBUS)
