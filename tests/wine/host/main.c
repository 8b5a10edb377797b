/* A Windows host for tessra.dll: loads the library on demand, resolves every
 * wm_ function by name and runs one scenario given on the command line.
 *
 *   host.exe DLL exports
 *   host.exe DLL open FILE
 *   host.exe DLL frames FILE OUT.raw COUNT
 *   host.exe DLL seeks FILE OUT.raw INDEX...
 *   host.exe DLL reopen FILE OUT.raw
 *   host.exe DLL audio FILE OUT.raw CHUNKS FRAMES_PER_CHUNK [SEEK_TO]
 *   host.exe DLL attributes FILE
 *   host.exe DLL create OUT.wmv VCODEC W H BPP FPS VBITRATE ACODEC RATE CH BITS ABITRATE FRAMES
 *   host.exe DLL codecs
 *   host.exe DLL encoder
 *   host.exe DLL runtime FILE [SECONDS...]   (the runtime asked directly; the
 *                                            first frame after a seek to each time)
 */
#include "exports.h"
#include "scenarios.h"

#include <stdio.h>
#include <string.h>

struct command {
    const char *name;
    int (*run)(int argc, char **argv);
};

static const struct command commands[] = {
    {"open", scenario_open},       {"frames", scenario_frames}, {"seeks", scenario_seeks},
    {"reopen", scenario_reopen},   {"audio", scenario_audio},   {"attributes", scenario_attributes},
    {"create", scenario_create},   {"codecs", scenario_codecs}, {"encoder", scenario_encoder},
    {"runtime", scenario_runtime},
};

int main(int argc, char **argv) {
    /* Lines must reach the checking script even if the library crashes. */
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc < 3) {
        fprintf(stderr, "usage: host.exe DLL COMMAND ARGS...\n");
        return exit_usage;
    }
    if (strcmp(argv[2], "runtime") == 0)
        return scenario_runtime(argc - 3, argv + 3);
    int found = exports_load(argv[1]);
    if (found < 0)
        return exit_failed;
    if (strcmp(argv[2], "exports") == 0)
        return found == exports_declared() ? exit_ok : exit_missing;
    for (size_t i = 0; i < sizeof commands / sizeof commands[0]; i++)
        if (strcmp(argv[2], commands[i].name) == 0)
            return commands[i].run(argc - 3, argv + 3);
    fprintf(stderr, "unknown command %s\n", argv[2]);
    return exit_usage;
}
