# What the browser build needs beyond the Linux one, read by the top CMakeLists.txt.
include(cmake/static_libraries.cmake)

# The game catches exceptions (a locale the browser does not know, an error it reports
# before it ends); Emscripten leaves catching out unless asked.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# lilyhop_node_program(TARGET): TARGET runs under Node (the tests, the runner), on the real
# file system and standard streams, and ends with its exit code.
function(lilyhop_node_program target)
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1
                        -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node)
endfunction()
