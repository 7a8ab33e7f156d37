# SPDX-License-Identifier: MIT
# Debian packages from the install tree's components, built by `cpack -G DEB` (scripts/package).
set(POOLBRIDGE_PACKAGE_MAINTAINER "poolbridge developers <poolbridge@example.org>"
    CACHE STRING "Maintainer field of the Debian packages")
set(POOLBRIDGE_DEB_RELEASE 1)
set(POOLBRIDGE_DEB_VERSION ${PROJECT_VERSION}-${POOLBRIDGE_DEB_RELEASE})

set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libpoolbridge1)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# libc's ldconfig trigger refreshes the loader's cache once per dpkg run.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "C++ client library for the Stratis storage daemon
libpoolbridge lets a host program manage Stratis storage: it talks to the
Stratis daemon over the D-Bus system bus with libdbus-1. Every failure is
reported as a chain of error records; the library starts no threads and logs
nothing.

This package holds the shared libraries: libpoolbridge.so.1 and the host
support library libhostcore.so.1, which reads error chains.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libpoolbridge-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# pkg-config's --cflags reads dbus-1.pc, a private requirement of poolbridge.pc.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS libdbus-1-dev)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION "C++ client library for the Stratis storage daemon - development files
libpoolbridge lets a host program manage Stratis storage: it talks to the
Stratis daemon over the D-Bus system bus with libdbus-1.

This package holds the headers under /usr/include/poolbridge-1, the static
library libpoolbridge_common.a (error values, GUID parser, safe assertions),
the pkg-config file, the CMake package and the libpoolbridge(3) manual page.")

if(TARGET poolbridge-cli)
    list(APPEND CPACK_COMPONENTS_ALL client)
    set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME poolbridge)
    set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION admin)
    set(CPACK_COMPONENT_CLIENT_DEPENDS runtime)
    set(CPACK_COMPONENT_CLIENT_DESCRIPTION "command-line client for the Stratis storage daemon
poolbridge lists and changes Stratis pools, filesystems and block devices
through the Stratis daemon on the D-Bus system bus, in tables or as JSON
documents, with exit statuses that tell the kind of failure.

This package holds the client, its manual page and its completion for bash,
zsh and fish.")
endif()

if(TARGET poolbridge-sim)
    list(APPEND CPACK_COMPONENTS_ALL sim)
    set(CPACK_DEBIAN_SIM_PACKAGE_NAME poolbridge-sim)
    set(CPACK_DEBIAN_SIM_PACKAGE_SECTION devel)
    set(CPACK_COMPONENT_SIM_DESCRIPTION "simulated Stratis storage daemon on D-Bus
poolbridge-sim serves the Stratis daemon's D-Bus API without real storage:
pools, filesystems and block devices live in memory, and every device path
names a simulated device. It is meant for developing and testing clients of
the daemon without disks or root, on a private bus or as the system daemon.

This package holds the simulator, its manual page and the daemon's bus policy
as an example.")
endif()

set(CPACK_GENERATOR DEB)
# Each component's description starts with its own synopsis line. CPackDeb puts any summary
# other than CPack's default text in front of every one of them, so the default stays.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_NAME poolbridge)
set(CPACK_PACKAGE_VENDOR "The poolbridge developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${POOLBRIDGE_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${POOLBRIDGE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE poolbridge)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
# Depends from the libraries each package links (dpkg-shlibdeps); the project's own libraries
# are found in the build tree and stand in Depends through the components' dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/core ${PROJECT_BINARY_DIR}/platform/hostcore)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)

# Debian wants a copyright file and changelogs in every package's documentation folder.
if(POOLBRIDGE_PACKAGE_DEB)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${license}")
    set(POOLBRIDGE_COPYRIGHT "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "^.*\n(Permission )" "\\1" license "${license}")
    string(STRIP "${license}" license)
    string(REPLACE "\n\n" "\n.\n" license "${license}")
    string(REPLACE "\n" "\n " POOLBRIDGE_LICENSE_TEXT " ${license}")
    # SOURCE_DATE_EPOCH, when set, fixes the date, so that the packages build reproducibly.
    string(TIMESTAMP POOLBRIDGE_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
    set(debian_docs ${PROJECT_BINARY_DIR}/debian)
    configure_file(cmake/debian/copyright.in ${debian_docs}/copyright @ONLY)
    configure_file(cmake/debian/changelog.in ${debian_docs}/changelog.Debian @ONLY)
    execute_process(COMMAND gzip -9nc ${debian_docs}/changelog.Debian
        OUTPUT_FILE ${debian_docs}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        OUTPUT_FILE ${debian_docs}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
    foreach(component IN LISTS CPACK_COMPONENTS_ALL)
        string(TOUPPER ${component} upper)
        install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.Debian.gz
            ${debian_docs}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME}
            COMPONENT ${component})
    endforeach()
endif()
