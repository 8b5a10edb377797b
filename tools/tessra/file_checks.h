// Checks on the paths a command is given, made before any work so that a
// message can say what is wrong in the user's terms.
#ifndef TESSRA_TOOL_FILE_CHECKS_H
#define TESSRA_TOOL_FILE_CHECKS_H

#include <string>

// Why the file cannot be read as a Windows Media file ("No such file or
// directory", "is a directory", "not a Windows Media file"), or "".
std::string input_problem(const char *path);

// Whether the path names standard output ("-").
bool is_standard_output(const char *path);

// Whether the command may write a file at path: refuses a directory, an
// existing file unless overwrite is set, and (when writable is set) a path
// the system will not let it write ("Permission denied"); reports the
// refusal.
bool output_allowed(const char *command, const char *path, bool overwrite, bool writable = true);

#endif
