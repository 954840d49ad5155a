/*
 * Starts the program directly, without a shell: it opens the three files as inheritable handles,
 * hands them to the new process as its standard streams, waits for it to end and reads its exit
 * code.
 */
#include "run_program.h"

#include <windows.h>

#include <vector>

namespace {

// A file of folder that the program inherits as one of its standard handles.
HANDLE inheritedFile(const std::filesystem::path& path, bool write) {
    // The TRUE makes the handle inheritable; without it the child could not use the file.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

} // namespace

int runProgram(const std::string& program, const std::string& options,
               const std::filesystem::path& folder) {
    // Made absolute against the caller's directory, since the child gets folder as its own.
    const std::filesystem::path executable = std::filesystem::absolute(program);
    std::wstring line =
        L"\"" + executable.wstring() + L"\" " + std::filesystem::path(options).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritedFile(folder / "instructions", false);
    startup.hStdOutput = inheritedFile(folder / "output", true);
    startup.hStdError = inheritedFile(folder / "errors", true);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer of line.
    const bool started = CreateProcessW(executable.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &startup, &process);
    DWORD code = static_cast<DWORD>(-1);
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The child has its own inherited copies; these are the caller's.
    for (const HANDLE file : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        CloseHandle(file);
    }
    return started ? static_cast<int>(code) : -1;
}
