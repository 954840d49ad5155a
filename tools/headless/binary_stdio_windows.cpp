// The runner's standard streams in binary mode on Windows, set before main runs: the C
// runtime's text mode would end each line with "\r\n" instead of "\n".
#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

const bool binaryStdio = _setmode(_fileno(stdin), _O_BINARY) != -1 &&
                         _setmode(_fileno(stdout), _O_BINARY) != -1 &&
                         _setmode(_fileno(stderr), _O_BINARY) != -1;

} // namespace
