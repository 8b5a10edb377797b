/* The scenarios the host runs, one per command line. Each prints its
 * results as lines "keyword value ..." and returns the exit code. */
#ifndef WINE_HOST_SCENARIOS_H
#define WINE_HOST_SCENARIOS_H

enum { exit_ok = 0, exit_failed = 1, exit_usage = 2, exit_missing = 3 };

int scenario_open(int argc, char **argv);
int scenario_frames(int argc, char **argv);
int scenario_seeks(int argc, char **argv);
int scenario_reopen(int argc, char **argv);
int scenario_audio(int argc, char **argv);
int scenario_attributes(int argc, char **argv);
int scenario_create(int argc, char **argv);
int scenario_codecs(int argc, char **argv);
int scenario_encoder(int argc, char **argv);
int scenario_runtime(int argc, char **argv);

#endif
