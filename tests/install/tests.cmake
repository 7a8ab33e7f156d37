# SPDX-License-Identifier: MIT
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
    set_tests_properties(man_pages PROPERTIES TIMEOUT 60)
endif()

# Shell completion against the simulator on a private bus.
if(TARGET poolbridge-cli AND TARGET poolbridge-sim)
    add_test(NAME bash_completion
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/bash_completion_test.sh
                ${PROJECT_SOURCE_DIR}/completion/poolbridge.bash $<TARGET_FILE:poolbridge-cli>
                $<TARGET_FILE:poolbridge-sim> ${PROJECT_SOURCE_DIR})
    add_test(NAME zsh_fish_completion
        COMMAND ${CMAKE_CURRENT_LIST_DIR}/other_shells_completion_test.sh
                ${PROJECT_SOURCE_DIR}/completion $<TARGET_FILE:poolbridge-cli>
                $<TARGET_FILE:poolbridge-sim> ${PROJECT_SOURCE_DIR})
    set_tests_properties(bash_completion zsh_fish_completion PROPERTIES TIMEOUT 60)
    set_tests_properties(zsh_fish_completion PROPERTIES SKIP_RETURN_CODE 77)
endif()
