// Helpers of the writing tests: wm_create with readable defaults, and
// access to what the simulated writer recorded.
#ifndef TESSRA_TESTS_WRITE_WRITE_HELPERS_H
#define TESSRA_TESTS_WRITE_WRITE_HELPERS_H

#include "tessra_test.h"

#include <string>

// wm_create's arguments; the defaults make a 320x240 WMV1 stream at 30 fps
// and a 44,100 Hz stereo 16-bit WMA stream, which the default codecs offer.
struct create_args {
    std::string filename = "/sim/out.wmv";
    uint32_t video_codec = sim::FOURCC_WMV1;
    int32_t width = 320;
    int32_t height = 240;
    int32_t bits_per_pixel = 24;
    double frame_rate = 30.0;
    uint32_t video_bitrate = 0;
    uint32_t audio_codec = sim::WAVE_FORMAT_WMAUDIO2;
    uint32_t sample_rate = 44100;
    uint32_t channels = 2;
    uint32_t bits_per_sample = 16;
    uint32_t audio_bitrate = 0;
};

inline create_args video_only() {
    create_args args;
    args.sample_rate = 0;
    return args;
}

inline create_args audio_only() {
    create_args args;
    args.width = 0;
    return args;
}

inline wm_handle *create(const create_args &args, const char **error) {
    return wm_create(args.filename.c_str(), error, args.video_codec, args.width, args.height,
                     args.bits_per_pixel, args.frame_rate, args.video_bitrate, args.audio_codec,
                     args.sample_rate, args.channels, args.bits_per_sample, args.audio_bitrate);
}

// The profile the last writer was given, or null.
inline const sim::profile_record *given_profile() {
    const sim::writer_record *writer = sim::last_writer();
    return writer && writer->profile ? &*writer->profile : nullptr;
}

// Objects and heap blocks alive in the sim: a call that must leave nothing
// behind while a handle stays open leaves this as it found it.
inline int live_count() {
    return sim::live_objects() + sim::live_heap_blocks();
}

#endif
