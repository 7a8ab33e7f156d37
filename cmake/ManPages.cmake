# SPDX-License-Identifier: MIT
# Manual pages: scdoc sources in docs/man, built to roff and compressed as distributions ship
# them (gzip -n keeps the build reproducible).
find_program(SCDOC_PROGRAM scdoc)
find_program(GZIP_PROGRAM gzip)
if(NOT SCDOC_PROGRAM OR NOT GZIP_PROGRAM)
    message(FATAL_ERROR "The manual pages need scdoc and gzip; install them or configure with "
                        "-DPOOLBRIDGE_BUILD_MAN=OFF")
endif()

# poolbridge_man_page(NAME SECTION COMPONENT): builds docs/man/NAME.SECTION.scd and installs it.
function(poolbridge_man_page name section component)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${name}.${section}.scd)
    set(page ${PROJECT_BINARY_DIR}/man/${name}.${section})
    add_custom_command(OUTPUT ${page} ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND sh -c "\"$0\" <\"$1\" >\"$2\" && \"$3\" -9nc \"$2\" >\"$2.gz\""
                ${SCDOC_PROGRAM} ${source} ${page} ${GZIP_PROGRAM}
        DEPENDS ${source} VERBATIM)
    add_custom_target(man_${name} ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
        COMPONENT ${component})
endfunction()

poolbridge_man_page(libpoolbridge 3 dev)
if(POOLBRIDGE_BUILD_TOOLS)
    poolbridge_man_page(poolbridge 1 client)
    if(TARGET poolbridge-sim)
        poolbridge_man_page(poolbridge-sim 1 sim)
    endif()
endif()
