# POOLBRIDGE_SANITIZE takes a comma-separated list handed to -fsanitize.
if(POOLBRIDGE_SANITIZE)
    add_compile_options(-fsanitize=${POOLBRIDGE_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${POOLBRIDGE_SANITIZE})
endif()
