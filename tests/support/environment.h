// The process's environment, as the tests set it: one file a platform.
#pragma once

// Sets an environment variable of this process, or removes it (value nullptr).
void setEnvironment(const char* name, const char* value);

// The file that takes whatever is written to it and keeps nothing.
extern const char* const NullDevice;
