// The few operating system services the command needs, one source per
// system (system_posix.cpp, system_windows.cpp).
#ifndef TESSRA_TOOL_SYSTEM_H
#define TESSRA_TOOL_SYSTEM_H

#include <cstdint>
#include <string>

bool stderr_is_terminal();
bool stdout_is_terminal();

// The width of the terminal standard error shows, or 0 when unknown.
int terminal_columns();

// What stands in the way of reading a file: "" when it is a file that can
// be opened, else the reason ("No such file or directory", "is a
// directory", ...).
std::string unreadable_reason(const char *path);

// The size of the file in bytes, or 0 when it cannot be learned.
uint64_t file_size(const char *path);

// Whether something (file or directory) is at the path, and which.
bool path_exists(const char *path, bool &is_directory);

// Standard output set to pass bytes unchanged (no line-end translation).
void binary_standard_output();

// From now on an interrupt (Ctrl-C) only sets a flag that interrupted()
// reads, so that long work can stop at a point of its choosing.
void catch_interrupts();
bool interrupted();

// Makes the directory unless it exists. Returns false and an explanation
// when it neither exists nor could be made.
bool ensure_directory(const char *path, std::string &error);

// Whether the two paths name one existing file.
bool same_file(const char *first, const char *second);

// What stands in the way of writing a file at path (made anew, or
// written over): "" when nothing does, else the system's reason
// ("Permission denied", "No such file or directory"). A file it makes to
// find out is removed again.
std::string unwritable_reason(const char *path);

// After a writer failed on the file at path, why: the system's answer to
// more bytes appended to it ("No space left on device", "File too large"),
// or "" when it takes them. The file is cut back to its size.
std::string write_failure_reason(const char *path);

// Sets the process up for the command: a file size limit gives a failed
// write, not the end of the process.
void prepare_process();

// Removes a file the command made and could not finish.
void remove_file(const char *path);

// A text of the library (in the system's ANSI code page) as UTF-8.
std::string ansi_to_utf8(const char *text);

// The explanation of the last failed system call.
std::string last_system_error();

#endif
