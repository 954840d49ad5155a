# What a cross build needs beyond the Linux one, for the libraries of scripts/cross-libs:
# read by windows.cmake and web.cmake.

# Rebuilt libraries (other sources, options or compiler) come in a prefix of their own:
# what an earlier configure of this build folder found in the prefix before is forgotten,
# so that the new ones are linked.
set(prefix "${LILYHOP_WEB_PREFIX}${LILYHOP_WINDOWS_PREFIX}")
if(SDL2_DIR MATCHES "^(.*)/lib/cmake/SDL2$" AND NOT CMAKE_MATCH_1 STREQUAL prefix)
    set(earlier "${CMAKE_MATCH_1}/")
    get_cmake_property(cached CACHE_VARIABLES)
    foreach(variable IN LISTS cached)
        get_property(value CACHE ${variable} PROPERTY VALUE)
        string(FIND "${value}" "${earlier}" at)
        if(at EQUAL 0)
            unset(${variable} CACHE)
        endif()
    endforeach()
endif()

# scripts/cross-libs builds the SDL libraries static only, whose targets are named *-static;
# the Linux names stand for them in every folder. The mixer and the font library leave SDL's
# own symbols to the program, so SDL2 comes after each.
find_package(SDL2 REQUIRED GLOBAL)
foreach(library SDL2_image SDL2_ttf SDL2_mixer)
    find_package(${library} REQUIRED GLOBAL)
    add_library(${library}::${library} INTERFACE IMPORTED GLOBAL)
    target_link_libraries(${library}::${library}
        INTERFACE ${library}::${library}-static SDL2::SDL2)
endforeach()
# Every program has a main of its own: no SDL2main.
add_compile_definitions(SDL_MAIN_HANDLED)

if(BUILD_TESTING)
    # Debian's GoogleTest libraries are the host's; its sources are built for the target
    # here. The test programs are listed when CTest runs them, not at build time. It names
    # its targets GTest::*, as the installed package does; its warnings are not ours to mend.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    foreach(library gtest gtest_main gmock gmock_main)
        target_compile_options(${library} PRIVATE -w)
    endforeach()
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
