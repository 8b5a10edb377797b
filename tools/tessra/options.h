// Command-line options as a table: each row names a long option, the kind
// of value it takes and where the parsed value goes. getopt_long does the
// scanning; the kinds' parsers check every value whole.
#ifndef TESSRA_TOOL_OPTIONS_H
#define TESSRA_TOOL_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class option_kind {
    flag,         // bool: present or not
    count,        // uint32_t: a whole number, 0 or more
    positive,     // uint32_t: a whole number, 1 or more
    rate,         // double: a positive number, or a ratio of two (30000/1001)
    time,         // double: seconds, 0 or more, as 62.5, 1:02.5 or 1:01:02.5
    text,         // const char *: any text
    frame_size,   // frame_size: WxH, both positive
    fourcc,       // uint32_t: four characters, or "none" for 0
    format_tag,   // uint32_t: a number (0x161 or 353), or "none" for 0
    audio_choice, // audio_choice: TAG:RATE:CHANNELS, or "none"
};

struct frame_size {
    int32_t width;
    int32_t height;
};

struct audio_choice {
    uint32_t tag;      // 0: no audio
    uint32_t rate;     // sample frames per second
    uint32_t channels; // 1 or 2
};

struct option_row {
    const char *name; // the long option, without its dashes
    option_kind kind;
    void *target;           // of the kind's type
    const char *value_name; // shown in the help ("N", "WxH", ...)
    const char *help;
    char short_name = 0; // a one-letter form ('y' for -y), or 0
};

// What a subcommand takes: its operands and its option table.
struct command_syntax {
    const char *command;  // "frames"
    const char *operands; // "FILE DIR"
    const char *summary;  // one line
    size_t min_operands;
    size_t max_operands; // SIZE_MAX: any number
    const option_row *options;
    size_t option_count;
};

// Parses argv (argv[0] is the subcommand's name) into the table's targets
// and the operands. Returns true (status 0) when the command is to run;
// otherwise status is the exit status: 0 after printing the help for --help, 2 after
// a message naming the option or operand on a usage error.
bool parse_command_line(const command_syntax &syntax, int argc, char **argv,
                        std::vector<const char *> &operands, int &status);

void print_help(const command_syntax &syntax);

// Seconds from a time written as 62.5, 1:02.5 or 1:01:02.5; false when the
// text is none of these.
bool parse_time(const char *text, double &seconds);

// A rate written as 29.97 or 30000/1001; false unless positive and finite.
bool parse_rate(const char *text, double &value);

// The text of a FOURCC ("WMV2"), or its number in hex when it has
// characters that do not print.
std::string fourcc_text(uint32_t fourcc);

#endif
