# The arithmetic of play must round the same on every processor and compiler, so that a
# replay recorded on one is confirmed frame for frame on all the others. Included by the top
# CMakeLists.txt before any target, so every target of every build gets these flags.
#
# -ffp-contract=off: no fused multiply-add, which rounds once where the source rounds twice
# (GCC contracts C++ whatever the -std, and arm64 and x86-64 with FMA have the instructions).
# On 32-bit x86, SSE arithmetic in place of the x87 unit, which keeps 80 bits in registers.
# -ffast-math and its parts are never given: they let the compiler reorder sums.
add_compile_options(-ffp-contract=off)
# Emscripten calls its WebAssembly x86 too, for projects that look at the word size.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$"
   AND NOT EMSCRIPTEN)
    add_compile_options(-msse2 -mfpmath=sse)
endif()

# lilyhop_check_play_arithmetic(TARGET...): after the TARGETs (libraries) are built, fails
# the build when a build file or compile command loosens the arithmetic, or when their
# objects hold a fused multiply-add instruction or call the maths library, whose answers
# differ between C libraries. The browser's WebAssembly has neither instruction nor library.
function(lilyhop_check_play_arithmetic)
    set(objects)
    if(NOT EMSCRIPTEN)
        set(objects ${CMAKE_OBJDUMP} ${CMAKE_NM})
        foreach(target IN LISTS ARGN)
            list(APPEND objects $<TARGET_FILE:${target}>)
        endforeach()
    endif()
    add_custom_target(play_arithmetic ALL
        COMMAND ${PROJECT_SOURCE_DIR}/cmake/play_arithmetic_check.sh ${PROJECT_SOURCE_DIR}
                ${CMAKE_BINARY_DIR}/compile_commands.json ${objects}
        DEPENDS ${ARGN}
        COMMENT "Checking the play code for fused multiply-add and maths library calls"
        VERBATIM)
endfunction()
