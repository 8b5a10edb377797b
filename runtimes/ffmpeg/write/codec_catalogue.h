// The encoders of this FFmpeg that the ASF container carries, as the
// codec catalogue offers them: video codecs by FOURCC, audio codecs by
// format tag, each with the formats its IWMCodecInfo lists.
#ifndef TESSRA_FFMPEG_CODEC_CATALOGUE_H
#define TESSRA_FFMPEG_CODEC_CATALOGUE_H

#include "media_type.h"

#include <vector>

namespace ffrt {

struct video_codec {
    const char16_t *name; // as a user knows it
    DWORD fourcc;         // biCompression
    const char *encoder;  // FFmpeg's encoder
};

struct audio_codec {
    const char16_t *name;
    WORD format_tag; // wFormatTag
    const char *encoder;
};

// One row of an audio codec's format table: 16-bit PCM in, at this rate
// and channel count, coded at this bit rate.
struct audio_format {
    DWORD sample_rate;
    WORD channels;
    DWORD bit_rate; // bits per second
};

// The codecs whose encoder this FFmpeg has, in catalogue order.
const std::vector<const video_codec *> &video_codecs();
const std::vector<const audio_codec *> &audio_codecs();
// Null when the catalogue has no such codec.
const video_codec *find_video_codec(DWORD fourcc);
const audio_codec *find_audio_codec(WORD format_tag);

// The rows of the audio codecs' format tables. The rates rise down the
// table: the library's format choice gives a rate within 8 kHz above the
// request the same score as the exact one and keeps the first it meets,
// so the exact one has to come first.
const std::vector<audio_format> &audio_format_rows();

// The bit depth of the frames the writer takes for a video codec's stream
// (the sample's length may also tell 32).
constexpr WORD video_catalogue_bit_count = 24;

// A video codec's format: a VIDEOINFOHEADER with its FOURCC, a default
// geometry, frame time and bit rate that the user of the format sets.
wmrt::media_type video_codec_format(const video_codec &codec);

// The place of one of the catalogue's audio codecs in its table (for
// caches per codec), and the table's size; the size for any other codec.
size_t audio_codec_table_index(const audio_codec &codec);
size_t audio_codec_table_size();

} // namespace ffrt

#endif
