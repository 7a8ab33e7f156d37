# Install tree: libraries, headers, pkg-config file and a CMake package.
include(CMakePackageConfigHelpers)

install(TARGETS poolbridge poolbridge_common EXPORT poolbridgeTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/common/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/common
    FILES_MATCHING PATTERN "*.h")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/core/linex/poolbridge/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/poolbridge
    FILES_MATCHING PATTERN "*.h" PATTERN "impl" EXCLUDE)

install(EXPORT poolbridgeTargets NAMESPACE poolbridge::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/poolbridge)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/poolbridgeConfig.cmake.in
    ${PROJECT_BINARY_DIR}/poolbridgeConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/poolbridge)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/poolbridgeConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/poolbridgeConfig.cmake
    ${PROJECT_BINARY_DIR}/poolbridgeConfigVersion.cmake
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/poolbridge)

configure_file(${PROJECT_SOURCE_DIR}/cmake/poolbridge.pc.in ${PROJECT_BINARY_DIR}/poolbridge.pc
    @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/poolbridge.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
