// The few operating system services the command needs, one source per
// system (system_posix.cpp, system_windows.cpp).
#ifndef TESSRA_TOOL_SYSTEM_H
#define TESSRA_TOOL_SYSTEM_H

#include <string>

bool stderr_is_terminal();

// Makes the directory unless it exists. Returns false and an explanation
// when it neither exists nor could be made.
bool ensure_directory(const char *path, std::string &error);

// Whether the two paths name one existing file.
bool same_file(const char *first, const char *second);

// Removes a file the command made and could not finish.
void remove_file(const char *path);

// A text of the library (in the system's ANSI code page) as UTF-8.
std::string ansi_to_utf8(const char *text);

// The explanation of the last failed system call.
std::string last_system_error();

#endif
