# SPDX-License-Identifier: MIT
# POOLBRIDGE_SANITIZE takes a comma-separated list handed to -fsanitize.
if(POOLBRIDGE_SANITIZE)
    add_compile_options(-fsanitize=${POOLBRIDGE_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${POOLBRIDGE_SANITIZE})
endif()
# g++ 12's -Wmaybe-uninitialized reports false positives inside std::optional and std::string
# when optimising sanitizer-instrumented code; the plain build keeps the warning.
if(POOLBRIDGE_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
endif()
