// Running a program as a shell would: one file a platform.
#pragma once

#include <filesystem>
#include <string>

// Runs program with the arguments options (separated by spaces) in folder, its standard
// input read from the file instructions there and its standard output and error written to
// the files output and errors there. Its exit code; -1 when it did not run or did not end
// by itself.
int runProgram(const std::string& program, const std::string& options,
               const std::filesystem::path& folder);
