# What the browser build needs beyond the Linux one, read by the top CMakeLists.txt.
include(cmake/static_libraries.cmake)
