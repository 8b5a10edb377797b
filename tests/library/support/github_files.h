// Other projects' test data (github_media_dir(), provenance in its
// SOURCES.md), written by the Windows Media Format SDKs 9 to 12 and other
// tools: one row per file, with what opening it must give and how its
// pictures are checked. Used from where it lies, never copied.
#ifndef TESSRA_TESTS_FFMPEG_GITHUB_FILES_H
#define TESSRA_TESTS_FFMPEG_GITHUB_FILES_H

#include <vector>

struct github_file {
    const char *name;
    const char *refusal; // wm_open's message, or nullptr when the file opens
    bool video;          // the library reads a video stream
    bool audio;          // the library reads an audio stream
    // How the video is checked: frame n is FFmpeg's picture of the time
    // n / rate (the stream's regular rate); 0: the times are irregular, so
    // the frames are FFmpeg's pictures in their order; -1: not here (the
    // file's timing is another table's).
    double rate;
};

constexpr double ntsc = 30000.0 / 1001;

inline const std::vector<github_file> &github_files() {
    static const std::vector<github_file> rows = {
        // WMV3 (Windows Media Video 9 Main and Simple), VC-1 Advanced.
        {"Volundeer__Bear.wmv", nullptr, true, true, ntsc},
        {"tika__testWMV.wmv", nullptr, true, true, 5},
        {"moon__timecode-short-vc1-main.wmv", nullptr, true, false, 30},
        {"moon__timecode-short-vc1-simple.wmv", nullptr, true, false, 30},
        {"moon__timecode-short-vc1-adv.wmv", nullptr, true, false, 30},
        {"moon__timecode-long-with-audio.wmv", nullptr, true, true, 30},
        // A marker stream and a script command stream beside the video.
        {"moon__big-streamed-markers.wmv", nullptr, true, false, 15},
        {"moon__embedded-script-commands.wmv", nullptr, true, false, 15},
        // Two audio languages: the second is read.
        {"moon__ElephantsDream.en_fr.wmv", nullptr, true, true, 24},
        // 768x576 at an irregular rate.
        {"HearMe__phase2.wmv", nullptr, true, true, 0},
        // WMV2 of WMFSDK 11 (loop filter, mspel, ABT, J-type): its decoder
        // carries state from one group of pictures into the next.
        {"moon__timecode-short.wmv", nullptr, true, false, 30},
        {"moon__timecode-long.wmv", nullptr, true, false, 30},
        // The same clip in other codecs, complete but flagged not seekable.
        {"moon__timecode-short-wmv7.wmv", nullptr, true, false, 30},
        {"moon__timecode-short-wmv8.wmv", nullptr, true, false, 30},
        {"moon__timecode-short-wmv9.wmv", nullptr, true, false, 30},
        {"moon__timecode-short-wmv9src.wmv", nullptr, true, false, 30},
        {"moon__timecode-short-mpeg4.wmv", nullptr, true, false, 0},
        // A broadcast capture: no sizes, no packet count.
        {"moon__timecode-short-broadcast.wmv", "Could not get info from file", false, false, -1},
        // WMA Pro 5.1 and 7.1, 16 and 24 bits, up to 96 kHz: folded to stereo.
        {"moon__BigBuckBunny-9-16-WMAPRO10-CBR-128kbps-48khz-7.1-16bit.wma", nullptr, false, true,
         -1},
        {"moon__BigBuckBunny-9-16-WMAPRO10-VBR-128kbps-96khz-5.1-24bit.wma", nullptr, false, true,
         -1},
        {"moon__BigBuckBunny-9-16-WMAPRO10-VBR-128kbps-96khz-2-24bit.wma", nullptr, false, true,
         -1},
        // Voxware MetaSound beside two MPEG-4 v2 video streams (the last is
        // read) whose every packet is flagged a key frame.
        {"tika__testASF.asf", nullptr, true, true, 0},
        // VC-1 with B-frames; its grid is another table's.
        {"Light_Wave_GL__video.wmv", nullptr, true, false, -1},
    };
    return rows;
}

#endif
