// tessra codecs: the library's two codec catalogues and the encoder probe.
#include "commands.h"
#include "exit_codes.h"
#include "options.h"
#include "system.h"

#include "tessra.h"

#include <cstdio>
#include <vector>

int run_codecs(int argc, char **argv) {
    const command_syntax syntax = {"codecs",
                                   "",
                                   "Lists the video and audio codecs the runtime can encode, and "
                                   "whether its encoder is usable.",
                                   0,
                                   0,
                                   nullptr,
                                   0};
    std::vector<const char *> operands;
    int status = exit_ok;
    if (!parse_command_line(syntax, argc, argv, operands, status))
        return status;

    // The init call gives the number of codecs, and the getters take an index below it. A count of
    // zero or less prints neither the column heads nor rows.
    int32_t video = wm_codecs_video_init();
    std::printf("video codecs: %d\n", video);
    if (video > 0)
        std::printf("  %-5s  %-10s  %-3s  %s\n", "index", "fourcc", "bpp", "name");
    for (int32_t i = 0; i < video; i++) {
        // A null name prints as an empty column. The converted string is a temporary that lives
        // until printf returns, so passing its c_str() is valid.
        const char *name = wm_codecs_video_get_name(i);
        std::printf("  %-5d  %-10s  %-3u  %s\n", i,
                    fourcc_text(wm_codecs_video_get_codec_id(i)).c_str(),
                    wm_codecs_video_get_bpp(i), name ? ansi_to_utf8(name).c_str() : "");
    }

    int32_t audio = wm_codecs_audio_init();
    std::printf("audio codecs: %d\n", audio);
    if (audio > 0)
        std::printf("  %-5s  %-10s  %s\n", "index", "tag", "name");
    for (int32_t i = 0; i < audio; i++) {
        const char *name = wm_codecs_audio_get_name(i);
        char tag[16];
        // Padded to four hexadecimal digits, so a tag of 0x55 shows as 0x0055.
        std::snprintf(tag, sizeof tag, "0x%04x", wm_codecs_audio_get_codec_id(i));
        std::printf("  %-5d  %-10s  %s\n", i, tag, name ? ansi_to_utf8(name).c_str() : "");
    }

    bool usable = wm_encoder_installed() == 1;
    std::printf("encoder: %s\n", usable ? "usable" : "not usable");
    // The conditional operator binds last, so one nonempty catalogue or a usable encoder is enough
    // for success; failure means that all three came up empty.
    return video > 0 || audio > 0 || usable ? exit_ok : exit_failure;
}
