/*
 * Turns a command's table of options into a getopt_long run and stores each value where its row
 * points. parse_command_line builds the getopt table, looks up the row for each answer and hands
 * the text to store_value, which picks the parser by kind. The parsers take a text whole or refuse
 * it, so trailing characters are an error. They return false without printing; the message and the
 * hint at --help come from parse_command_line.
 */
#include "options.h"

#include "exit_codes.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A sign is refused up front because strtoull accepts a minus and wraps the value round to a huge
// number. Base 0 reads 0x161 as hexadecimal (353) and a leading zero as octal.
bool parse_whole(const char *text, uint64_t limit, uint64_t &value) {
    if (!text[0] || text[0] == '-' || text[0] == '+')
        return false;
    char *end = nullptr;
    // strtoull reports overflow through errno and does not clear it on success, so an old value
    // would look like a failure.
    errno = 0;
    unsigned long long parsed = std::strtoull(text, &end, 0);
    if (errno || *end || parsed > limit)
        return false;
    value = parsed;
    return true;
}

bool parse_count(const char *text, uint32_t &value) {
    uint64_t parsed = 0;
    if (!parse_whole(text, UINT32_MAX, parsed))
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// A decimal number written whole ("2.5", "1e3"), finite.
bool parse_decimal(const char *text, double &value) {
    // strtod would skip leading space, so it is refused here to keep the number whole.
    if (!text[0] || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char *end = nullptr;
    errno = 0;
    double parsed = std::strtod(text, &end);
    // The finite check is needed because strtod also accepts "inf" and "nan".
    if (errno || end == text || *end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool parse_frame_size(const char *text, frame_size &value) {
    // Splits at the first x, so "320x240" gives 320 and 240. A width in hexadecimal is refused, as
    // its own x would split it. Both sides must be from 1 to 16384.
    const char *x = std::strchr(text, 'x');
    if (!x)
        return false;
    std::string width(text, x);
    uint64_t w = 0, h = 0;
    if (!parse_whole(width.c_str(), 16384, w) || !parse_whole(x + 1, 16384, h) || !w || !h)
        return false;
    value = {static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

bool parse_fourcc(const char *text, uint32_t &value) {
    if (std::strcmp(text, "none") == 0) {
        value = 0;
        return true;
    }
    if (std::strlen(text) != 4)
        return false;
    // The first character goes into the lowest byte: "WMV2" becomes 0x32564d57.
    value = 0;
    for (int i = 0; i < 4; i++)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * i);
    return true;
}

// 0 is reserved for "none"; a written 0 is refused, as is anything above 16 bits.
bool parse_format_tag(const char *text, uint32_t &value) {
    if (std::strcmp(text, "none") == 0) {
        value = 0;
        return true;
    }
    uint64_t parsed = 0;
    if (!parse_whole(text, 0xffff, parsed) || !parsed)
        return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool parse_audio_choice(const char *text, audio_choice &value) {
    if (std::strcmp(text, "none") == 0) {
        value = {0, 0, 0};
        return true;
    }
    // "0x161:44100:2" splits into tag 0x161, rate 44100 and 2 channels. A third colon would end up
    // in the channels and fail there.
    const char *first = std::strchr(text, ':');
    const char *second = first ? std::strchr(first + 1, ':') : nullptr;
    if (!second)
        return false;
    std::string tag(text, first), rate(first + 1, second);
    audio_choice parsed{};
    // The tag is tested for 0 as well, because parse_format_tag accepts "none", which makes no
    // sense with a rate behind it. The result is built in parsed, so a bad text leaves value
    // unchanged.
    if (!parse_format_tag(tag.c_str(), parsed.tag) || !parsed.tag ||
        !parse_count(rate.c_str(), parsed.rate) || !parsed.rate ||
        !parse_count(second + 1, parsed.channels) || parsed.channels < 1 || parsed.channels > 2)
        return false;
    value = parsed;
    return true;
}

// Stores an option's value; false when the value does not parse.
bool store_value(const option_row &row, const char *text) {
    // target is an untyped pointer, so nothing checks that the row's kind fits the variable behind
    // it. A new kind needs its case here and a matching type in every table that uses it.
    switch (row.kind) {
    case option_kind::flag:
        *static_cast<bool *>(row.target) = true;
        return true;
    case option_kind::count:
        return parse_count(text, *static_cast<uint32_t *>(row.target));
    case option_kind::positive: {
        uint32_t value = 0;
        if (!parse_count(text, value) || value == 0)
            return false;
        *static_cast<uint32_t *>(row.target) = value;
        return true;
    }
    case option_kind::rate:
        return parse_rate(text, *static_cast<double *>(row.target));
    case option_kind::time:
        return parse_time(text, *static_cast<double *>(row.target));
    // Stores the pointer and not a copy, so the text must outlive the target; parse_command_line
    // passes optarg, which points into argv.
    case option_kind::text:
        *static_cast<const char **>(row.target) = text;
        return true;
    case option_kind::frame_size:
        return parse_frame_size(text, *static_cast<frame_size *>(row.target));
    case option_kind::fourcc:
        return parse_fourcc(text, *static_cast<uint32_t *>(row.target));
    case option_kind::format_tag:
        return parse_format_tag(text, *static_cast<uint32_t *>(row.target));
    case option_kind::audio_choice:
        return parse_audio_choice(text, *static_cast<audio_choice *>(row.target));
    }
    return false;
}

void print_try_help(const command_syntax &syntax) {
    std::fprintf(stderr, "Try 'tessra %s --help'.\n", syntax.command);
}

} // namespace

// Takes a decimal or a fraction of two whole numbers: 30000/1001 gives about 29.97003. Zero is
// refused in the decimal and on both sides of the slash.
bool parse_rate(const char *text, double &value) {
    const char *slash = std::strchr(text, '/');
    double parsed = 0;
    if (slash) {
        uint64_t numerator = 0, denominator = 0;
        if (!parse_whole(std::string(text, slash).c_str(), UINT32_MAX, numerator) ||
            !parse_whole(slash + 1, UINT32_MAX, denominator) || !numerator || !denominator)
            return false;
        parsed = static_cast<double>(numerator) / static_cast<double>(denominator);
    } else if (!parse_decimal(text, parsed) || parsed <= 0) {
        return false;
    }
    value = parsed;
    return true;
}

// Reads seconds, minutes:seconds or hours:minutes:seconds: "1:30" is 90 and "1:00:00" is 3600.
// Only the last field may have a fraction.
bool parse_time(const char *text, double &seconds) {
    // Up to two whole fields before the seconds: hours and minutes.
    std::vector<std::string> fields;
    const char *start = text;
    for (const char *c = text;; c++) {
        if (*c == ':' || *c == 0) {
            // Empty fields are kept, so a stray colon as in ":30" or "1:" fails in the parsers
            // below. There is thus at least one field, and back() is valid.
            fields.emplace_back(start, c);
            if (*c == 0)
                break;
            start = c + 1;
        }
    }
    if (fields.size() > 3)
        return false;
    double last = 0;
    // parse_decimal lets a leading plus through, so it is refused here.
    if (!parse_decimal(fields.back().c_str(), last) || last < 0 || fields.back()[0] == '+')
        return false;
    // Behind minutes, seconds must be below 60 and at least two characters long: "1:05" is 65,
    // "1:5" is refused. Alone, "90" is fine.
    if (fields.size() > 1 && (last >= 60 || fields.back().size() < 2))
        return false;
    double total = last;
    double scale = 60;
    // Goes from the field before the seconds to the leftmost, with scale 60 and then 3600:
    // "1:02:03" is 3 + 2 * 60 + 1 * 3600 = 3723. The test i-- > 0 stops the unsigned index before
    // it wraps.
    for (size_t i = fields.size() - 1; i-- > 0; scale *= 60) {
        uint64_t whole = 0;
        if (!parse_whole(fields[i].c_str(), 1000000, whole))
            return false;
        // The leftmost field is free of this limit, so "90:00" is 5400.
        if (i > 0 && (whole >= 60 || fields[i].size() != 2))
            return false;
        total += static_cast<double>(whole) * scale;
    }
    seconds = total;
    return true;
}

void print_help(const command_syntax &syntax) {
    std::printf("usage: tessra %s [OPTIONS] %s\n%s\n\noptions:\n", syntax.command, syntax.operands,
                syntax.summary);
    for (size_t i = 0; i < syntax.option_count; i++) {
        const option_row &row = syntax.options[i];
        std::string left = row.short_name ? std::string("-") + row.short_name + ", " : "";
        left += std::string("--") + row.name;
        if (row.kind != option_kind::flag)
            left += std::string(" ") + row.value_name;
        std::printf("  %-26s %s\n", left.c_str(), row.help);
    }
    std::printf("  %-26s %s\n", "-h, --help", "show this help");
}

// Returning false means the command should stop, not that it failed: status is exit_ok after help
// and exit_usage after an error. Operands are filled only once the options have parsed, and point
// into argv.
bool parse_command_line(const command_syntax &syntax, int argc, char **argv,
                        std::vector<const char *> &operands, int &status) {
    status = exit_usage;
    // getopt_long's table: one row per option, then --help, then the end.
    // Long options answer first_long + their row; short ones their letter.
    const int first_long = 256;
    std::vector<option> table;
    // The leading colon makes getopt_long answer ':' for a missing value, which is how it is told
    // apart from an unknown option below.
    std::string short_options = ":h";
    for (size_t i = 0; i < syntax.option_count; i++) {
        const option_row &row = syntax.options[i];
        int has_arg = row.kind == option_kind::flag ? no_argument : required_argument;
        table.push_back({row.name, has_arg, nullptr, first_long + static_cast<int>(i)});
        if (row.short_name) {
            short_options += row.short_name;
            if (has_arg == required_argument)
                short_options += ':';
        }
    }
    // One past the last row, so answers from first_long up to this one are exactly the rows. With
    // the 14 options of make, the rows are 256 to 269 and help is 270.
    const int help_index = first_long + static_cast<int>(syntax.option_count);
    table.push_back({"help", no_argument, nullptr, help_index});
    table.push_back({nullptr, 0, nullptr, 0});

    // Index 0 is the command's name. opterr silences getopt's own messages, as they are printed
    // below.
    optind = 1;
    opterr = 0;
    bool help = false;
    for (;;) {
        int index = -1;
        optopt = 0;
        int got = getopt_long(argc, argv, short_options.c_str(), table.data(), &index);
        if (got == -1)
            break;
        // Only noted for now, so a bad option after --help is still reported as an error.
        if (got == 'h' || got == help_index) {
            help = true;
            continue;
        }
        if (got == '?' || got == ':') {
            // A short option is named by its letter: inside a cluster
            // (-abc) the word before optind is the one before the cluster.
            std::string offending = argv[optind - 1];
            // For a long option that lacks its value, optopt holds the table's number, 256 or
            // more. The range test then keeps the word taken from argv.
            if (optopt > 0 && optopt < first_long)
                offending = std::string("-") + static_cast<char>(optopt);
            if (got == '?')
                std::fprintf(stderr, "tessra %s: unknown option '%s'\n", syntax.command,
                             offending.c_str());
            else
                std::fprintf(stderr, "tessra %s: option '%s' needs a value\n", syntax.command,
                             offending.c_str());
            print_try_help(syntax);
            return false;
        }
        const option_row *row = nullptr;
        if (got >= first_long && got < help_index)
            row = &syntax.options[got - first_long];
        // Runs only for a short option, as a long one has set row already.
        for (size_t i = 0; i < syntax.option_count && !row; i++)
            if (syntax.options[i].short_name == got)
                row = &syntax.options[i];
        if (!row)
            continue;
        // optarg is null for a flag, but store_value does not look at the text of a flag and
        // cannot fail there, so the message has a value to print.
        if (!store_value(*row, optarg)) {
            std::fprintf(stderr, "tessra %s: bad value '%s' for --%s (%s)\n", syntax.command,
                         optarg, row->name, row->value_name);
            print_try_help(syntax);
            return false;
        }
    }
    // Comes before the operand count, so --help works without operands.
    if (help) {
        print_help(syntax);
        status = exit_ok;
        return false;
    }
    operands.assign(argv + optind, argv + argc);
    if (operands.size() < syntax.min_operands || operands.size() > syntax.max_operands) {
        if (syntax.max_operands == 0)
            std::fprintf(stderr, "tessra %s: takes no operands, not '%s'\n", syntax.command,
                         operands[0]);
        else
            std::fprintf(stderr, "tessra %s: expects %s\n", syntax.command, syntax.operands);
        print_try_help(syntax);
        return false;
    }
    status = exit_ok;
    return true;
}

// The reverse of parse_fourcc. One byte outside printable ASCII turns the whole value into
// hexadecimal: 0x161 has the byte 0x01 and gives "0x00000161".
std::string fourcc_text(uint32_t fourcc) {
    char text[5] = {};
    for (int i = 0; i < 4; i++) {
        char c = static_cast<char>((fourcc >> (8 * i)) & 0xff);
        if (c < 0x20 || c > 0x7e) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(fourcc));
            return hex;
        }
        text[i] = c;
    }
    return text;
}
