// The command's exit status.
#ifndef TESSRA_TOOL_EXIT_CODES_H
#define TESSRA_TOOL_EXIT_CODES_H

// 130 after an interrupt, as shells report a command that SIGINT ended.
enum exit_code { exit_ok = 0, exit_failure = 1, exit_usage = 2, exit_interrupted = 130 };

#endif
