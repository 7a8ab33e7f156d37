# SPDX-License-Identifier: MIT
# Install tree: libraries, the headers a host compiles against, pkg-config file and a CMake
# package. Every rule names the Debian package it belongs to as its component (see
# cmake/Packaging.cmake): runtime, dev, client, sim.
include(CMakePackageConfigHelpers)

install(TARGETS poolbridge poolbridge_common EXPORT poolbridgeTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)

# Only what hosts and other components of a host include: the error handle, its records and
# codes, the GUID, the safe-assert reporters and the client interface. The stack walker,
# debugger probe and the facility's settings stay inside.
set(POOLBRIDGE_COMMON_HEADERS
    Error.h ErrorCodes.h ErrorInfo.h ErrorRecords.h Export.h Guid.h SafeAssert.h)
set(POOLBRIDGE_CLIENT_HEADERS Export.h StratisClient.h StratisClientExtensions.h StratisConfig.h StratisDetails.h poolbridge.h)
list(TRANSFORM POOLBRIDGE_COMMON_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/core/common/)
list(TRANSFORM POOLBRIDGE_CLIENT_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/core/linex/poolbridge/)
install(FILES ${POOLBRIDGE_COMMON_HEADERS}
    DESTINATION ${POOLBRIDGE_INSTALL_INCLUDEDIR}/common COMPONENT dev)
install(FILES ${POOLBRIDGE_CLIENT_HEADERS}
    DESTINATION ${POOLBRIDGE_INSTALL_INCLUDEDIR}/poolbridge COMPONENT dev)

set(POOLBRIDGE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/poolbridge)
install(EXPORT poolbridgeTargets NAMESPACE poolbridge:: DESTINATION ${POOLBRIDGE_CMAKE_DIR}
    COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/poolbridgeConfig.cmake.in
    ${PROJECT_BINARY_DIR}/poolbridgeConfig.cmake INSTALL_DESTINATION ${POOLBRIDGE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/poolbridgeConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/poolbridgeConfig.cmake
    ${PROJECT_BINARY_DIR}/poolbridgeConfigVersion.cmake
    DESTINATION ${POOLBRIDGE_CMAKE_DIR} COMPONENT dev)

# The pkg-config file finds the tree from its own folder, so that it stays right when the tree
# is installed with `cmake --install --prefix` elsewhere than configured, whatever the depth of
# the library folder (lib, lib64, lib/x86_64-linux-gnu). Absolute folders are used as given.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
    set(PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
    file(RELATIVE_PATH PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    string(REGEX REPLACE "/$" "" PC_UP "${PC_UP}")
    set(PC_PREFIX "\${pcfiledir}/${PC_UP}")
    set(PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
    set(PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/poolbridge.pc.in ${PROJECT_BINARY_DIR}/poolbridge.pc
    @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/poolbridge.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
