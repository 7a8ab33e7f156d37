# The install tree serves a host built with pkg-config and one built with find_package.
add_test(NAME install_check COMMAND ${CMAKE_CURRENT_LIST_DIR}/check.sh ${PROJECT_BINARY_DIR})

# The manual pages render cleanly and describe every command and option of the programs.
if(POOLBRIDGE_BUILD_MAN)
    set(MAN_PAGE_PROGRAMS libpoolbridge.3=-)
    if(TARGET poolbridge-cli)
        list(APPEND MAN_PAGE_PROGRAMS poolbridge.1=$<TARGET_FILE:poolbridge-cli>)
    endif()
    if(TARGET poolbridge-sim)
        list(APPEND MAN_PAGE_PROGRAMS poolbridge-sim.1=$<TARGET_FILE:poolbridge-sim>)
    endif()
    add_test(NAME man_pages
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/man_pages_test.sh ${PROJECT_BINARY_DIR}/man
                ${PROJECT_SOURCE_DIR}/docs/man ${MAN_PAGE_PROGRAMS})
endif()
