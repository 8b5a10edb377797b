// The subcommands. Each takes its own name in argv[0] and returns the
// command's exit status (exit_codes.h).
#ifndef TESSRA_TOOL_COMMANDS_H
#define TESSRA_TOOL_COMMANDS_H

int run_info(int argc, char **argv);
int run_frames(int argc, char **argv);
int run_sheet(int argc, char **argv);
int run_audio(int argc, char **argv);
int run_make(int argc, char **argv);
int run_transcode(int argc, char **argv);
int run_codecs(int argc, char **argv);

#endif
