# What the browser build needs beyond the Linux one, read by the top CMakeLists.txt.

# The game catches exceptions (a locale the browser does not know, an error it reports
# before it ends); Emscripten leaves catching out unless asked. WebAssembly's own exceptions
# (Chromium 95, Node 17 and later) cost far less code than catching through JavaScript
# around every call that may throw. Set before GoogleTest is added (static_libraries.cmake):
# a program cannot mix the two ways.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
include(cmake/static_libraries.cmake)

# lilyhop_node_program(TARGET): TARGET runs under Node (the tests, the runner), on the real
# file system and standard streams, and ends with its exit code.
function(lilyhop_node_program target)
    target_link_options(${target} PRIVATE -sNODERAWFS=1 -sEXIT_RUNTIME=1
                        -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node)
endfunction()
