// The command's exit status.
#ifndef TESSRA_TOOL_EXIT_CODES_H
#define TESSRA_TOOL_EXIT_CODES_H

enum exit_code { exit_ok = 0, exit_failure = 1, exit_usage = 2 };

#endif
