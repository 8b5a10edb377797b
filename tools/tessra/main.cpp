// tessra: looks into Windows Media files, pulls frames and sound out of
// them, makes them and lists the codecs, through the library's C API alone.
#include "commands.h"
#include "exit_codes.h"

#include <cstdio>
#include <cstring>

namespace {

struct subcommand {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

// The usage text and the dispatch in main both walk this table, so a new command needs just its
// row here.
const subcommand subcommands[] = {
    {"info", run_info, "video, audio and text attributes of files (--json for scripts)"},
    {"frames", run_frames, "frames as PNG files named by index"},
    {"sheet", run_sheet, "a contact sheet of evenly spaced frames as one PNG"},
    {"audio", run_audio, "all the audio as a WAVE file"},
    {"make", run_make, "a file with a moving test pattern and a tone"},
    {"transcode", run_transcode, "a file written anew with other codecs"},
    {"codecs", run_codecs, "the codec catalogues and the encoder probe"},
};

// The stream is a parameter because the same text is an answer on standard output when asked for,
// and part of an error on standard error otherwise.
void print_usage(FILE *to) {
    std::fprintf(to, "usage: tessra COMMAND [OPTIONS] ARGUMENTS\n\ncommands:\n");
    for (const subcommand &command : subcommands)
        std::fprintf(to, "  %-10s %s\n", command.name, command.summary);
    std::fprintf(to, "\n'tessra COMMAND --help' describes a command; 'tessra --version' gives "
                     "the version.\n");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    const char *name = argv[1];
    // Help and version are tested before the table, so a command with one of these names would
    // never be reached.
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        print_usage(stdout);
        return exit_ok;
    }
    if (std::strcmp(name, "--version") == 0 || std::strcmp(name, "version") == 0) {
        std::printf("tessra %s\n", TESSRA_TOOL_VERSION);
        return exit_ok;
    }
    for (const subcommand &command : subcommands)
        if (std::strcmp(name, command.name) == 0)
            return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "tessra: unknown command '%s'\n", name);
    print_usage(stderr);
    return exit_usage;
}
