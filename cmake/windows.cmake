# What the Windows build needs beyond the Linux one, read by the top CMakeLists.txt.
enable_language(RC)
include(cmake/static_libraries.cmake)
