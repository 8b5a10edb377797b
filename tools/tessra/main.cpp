// tessra: looks into Windows Media files, pulls frames and sound out of
// them, makes them and lists the codecs, through the library's C API alone.
#include "commands.h"
#include "exit_codes.h"
#include "media.h"
#include "system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct subcommand {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};

// Both the usage text and the dispatch in main walk this table, so a new row is enough to list a
// command and make it run.
const subcommand subcommands[] = {
    {"info", run_info, "video, audio and text attributes of files (--json for scripts)"},
    {"frames", run_frames, "frames as PNG files named by index"},
    {"sheet", run_sheet, "a contact sheet of evenly spaced frames as one PNG"},
    {"audio", run_audio, "all the audio as a WAVE file"},
    {"make", run_make, "a file with a moving test pattern and a tone"},
    {"transcode", run_transcode, "a file written anew with other codecs"},
    {"codecs", run_codecs, "the codec catalogues and the encoder probe"},
};

void print_usage(FILE *to) {
    std::fprintf(to, "usage: tessra COMMAND [OPTIONS] ARGUMENTS\n\ncommands:\n");
    for (const subcommand &command : subcommands)
        std::fprintf(to, "  %-10s %s\n", command.name, command.summary);
    std::fprintf(to, "\n'tessra COMMAND --help' describes a command; 'tessra --version' gives "
                     "the version.\n");
}

// What went to standard output must have reached it: a full disk or a
// closed pipe behind it is a failure of the command.
int checked_standard_output(const char *command, int status) {
    // Cleared so that a failure which sets no errno is printed as "write error" and not with the
    // reason of some older call.
    errno = 0;
    // The flush covers what is still buffered; ferror remembers a write that failed earlier, even
    // if this last flush succeeds.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    // The command has already told of the failure, so no second message is printed, but success
    // still turns into exit_failure. A command that failed for its own reason keeps its status.
    if (standard_output_reported())
        return status == exit_ok ? exit_failure : status;
    std::fprintf(stderr, "tessra%s%s: standard output: %s\n", command ? " " : "",
                 command ? command : "", errno ? std::strerror(errno) : "write error");
    return status == exit_ok ? exit_failure : status;
}

} // namespace

int main(int argc, char **argv) {
    prepare_process();
    // Usage that was not asked for goes to standard error with exit_usage; --help prints the same
    // text to standard output and succeeds.
    if (argc < 2) {
        print_usage(stderr);
        return exit_usage;
    }
    const char *name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0 ||
        std::strcmp(name, "help") == 0) {
        print_usage(stdout);
        return checked_standard_output(nullptr, exit_ok);
    }
    if (std::strcmp(name, "--version") == 0 || std::strcmp(name, "version") == 0) {
        std::printf("tessra %s\n", TESSRA_TOOL_VERSION);
        return checked_standard_output(nullptr, exit_ok);
    }
    // Names must match in full. The command gets its own name as argv[0], which parse_command_line
    // skips by starting at index 1.
    for (const subcommand &command : subcommands)
        if (std::strcmp(name, command.name) == 0)
            return checked_standard_output(command.name, command.run(argc - 1, argv + 1));
    std::fprintf(stderr, "tessra: unknown command '%s'\n", name);
    print_usage(stderr);
    return exit_usage;
}
