// tessra codecs: the library's two codec catalogues (what it writes) and
// the encoder probe; what it reads is the runtime's, shown per file by
// 'tessra info'.
#include "commands.h"
#include "exit_codes.h"
#include "json.h"
#include "options.h"
#include "system.h"

#include "tessra.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// An entry's position in its vector is the library's own index for that codec, which both printers
// show.
struct catalogue_entry {
    uint32_t id;  // FOURCC or format tag
    uint32_t bpp; // video only
    std::string name;
};

struct catalogues {
    std::vector<catalogue_entry> video, audio;
    bool encoder_usable = false;
};

// Each init call supplies the count that bounds the index for its getters, so it comes before
// them. A count of zero or less leaves that list empty.
catalogues read_catalogues() {
    catalogues c;
    int32_t video = wm_codecs_video_init();
    for (int32_t i = 0; i < video; i++) {
        const char *name = wm_codecs_video_get_name(i);
        // A null name becomes an empty string instead of dropping the entry, which would shift the
        // index of those after it.
        c.video.push_back({wm_codecs_video_get_codec_id(i), wm_codecs_video_get_bpp(i),
                           name ? ansi_to_utf8(name) : ""});
    }
    int32_t audio = wm_codecs_audio_init();
    for (int32_t i = 0; i < audio; i++) {
        const char *name = wm_codecs_audio_get_name(i);
        c.audio.push_back({wm_codecs_audio_get_codec_id(i), 0, name ? ansi_to_utf8(name) : ""});
    }
    // Only a result of exactly 1 counts as usable.
    c.encoder_usable = wm_encoder_installed() == 1;
    return c;
}

// Pads to at least four hex digits, so 0x161 shows as "0x0161". The longest result, "0xffffffff",
// takes 11 bytes with its terminator and fits the buffer.
std::string tag_text(uint32_t tag) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", tag);
    return text;
}

void print_text(const catalogues &c) {
    std::printf("video codecs: %zu\n", c.video.size());
    if (!c.video.empty())
        std::printf("  %-5s  %-10s  %-3s  %s\n", "index", "fourcc", "bpp", "name");
    // The column widths repeat those of the heading above, so a change to one needs the same
    // change in the other.
    for (size_t i = 0; i < c.video.size(); i++)
        std::printf("  %-5zu  %-10s  %-3u  %s\n", i, fourcc_text(c.video[i].id).c_str(),
                    c.video[i].bpp, c.video[i].name.c_str());
    std::printf("audio codecs: %zu\n", c.audio.size());
    if (!c.audio.empty())
        std::printf("  %-5s  %-10s  %s\n", "index", "tag", "name");
    for (size_t i = 0; i < c.audio.size(); i++)
        std::printf("  %-5zu  %-10s  %s\n", i, tag_text(c.audio[i].id).c_str(),
                    c.audio[i].name.c_str());
    std::printf("encoder: %s\n", c.encoder_usable ? "usable" : "not usable");
    std::printf("reading: the streams the runtime decodes, of any Windows Media file; "
                "'tessra info FILE' marks them\n");
}

// Builds the whole object in one string and prints it as a single line.
void print_json(const catalogues &c) {
    std::string out = "{\"video_codecs\": [";
    // The separator goes before every entry but the first. The std::string in the middle is needed
    // because two character pointers cannot be added.
    for (size_t i = 0; i < c.video.size(); i++)
        out += (i ? ", " : "") + std::string("{\"index\": ") + std::to_string(i) +
               ", \"fourcc\": " + json_string(fourcc_text(c.video[i].id)) +
               ", \"bits_per_pixel\": " + std::to_string(c.video[i].bpp) +
               ", \"name\": " + json_string(c.video[i].name) + "}";
    out += "], \"audio_codecs\": [";
    // The tag is written as a decimal number, unlike the hex of the text listing: 0x0161 appears
    // as 353.
    for (size_t i = 0; i < c.audio.size(); i++)
        out += (i ? ", " : "") + std::string("{\"index\": ") + std::to_string(i) +
               ", \"format_tag\": " + std::to_string(c.audio[i].id) +
               ", \"name\": " + json_string(c.audio[i].name) + "}";
    out += std::string("], \"encoder_usable\": ") + (c.encoder_usable ? "true" : "false") + "}";
    std::printf("%s\n", out.c_str());
}

} // namespace

int run_codecs(int argc, char **argv) {
    bool json = false;
    const option_row options[] = {
        {"json", option_kind::flag, &json, "", "print a JSON object"},
    };
    const command_syntax syntax = {
        "codecs",
        "",
        "Lists the video and audio codecs the library writes (its two catalogues), and whether "
        "the encoder is usable. What it reads is the runtime's: 'tessra info FILE' marks the "
        "streams it reads.",
        0,
        0,
        options,
        sizeof options / sizeof options[0]};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;
    catalogues c = read_catalogues();
    if (json)
        print_json(c);
    else
        print_text(c);
    // The listing is printed either way. The exit code reports failure only when both catalogues
    // are empty and the encoder is not usable; any one of the three is enough for success.
    return !c.video.empty() || !c.audio.empty() || c.encoder_usable ? exit_ok : exit_failure;
}
