/*
 * Turns fixed codec tables into the lists that callers ask for. On first use each table is
 * filtered down to the codecs whose encoder FFmpeg finds by name, and the lookups by FOURCC and
 * format tag search those filtered lists. The lists hold pointers into the tables, not copies, so
 * an audio codec's address also gives its place in its table. The audio format rows do not depend
 * on that filter: they are expanded once from a compact table of rates.
 */
#include "write/codec_catalogue.h"

#include "ffmpeg.h"

namespace ffrt {
namespace {

// Catalogue order; the library lists the last codec first, so the newest
// come last.
const video_codec all_video_codecs[] = {
    {u"Microsoft MPEG-4 Video Codec V2", 0x3234504D /* MP42 */, "msmpeg4v2"},
    {u"Microsoft MPEG-4 Video Codec V3", 0x3334504D /* MP43 */, "msmpeg4"},
    {u"Windows Media Video 7", 0x31564D57 /* WMV1 */, "wmv1"},
    {u"Windows Media Video 8", 0x32564D57 /* WMV2 */, "wmv2"},
};

const audio_codec all_audio_codecs[] = {
    {u"Windows Media Audio V1", 0x0160, "wmav1"},
    {u"Windows Media Audio V2", 0x0161, "wmav2"},
};

// The pointers stay valid because the tables are static, and the table's order carries over to the
// result.
template <typename Codec, size_t n>
std::vector<const Codec *> with_encoder(const Codec (&codecs)[n]) {
    std::vector<const Codec *> found;
    for (const Codec &codec : codecs)
        if (avcodec_find_encoder_by_name(codec.encoder))
            found.push_back(&codec);
    return found;
}

} // namespace

const std::vector<const video_codec *> &video_codecs() {
    static const std::vector<const video_codec *> codecs = with_encoder(all_video_codecs);
    return codecs;
}

const std::vector<const audio_codec *> &audio_codecs() {
    static const std::vector<const audio_codec *> codecs = with_encoder(all_audio_codecs);
    return codecs;
}

// A codec that is in the table but whose encoder was not found also gives null, since the search
// goes through the filtered list.
const video_codec *find_video_codec(DWORD fourcc) {
    for (const video_codec *codec : video_codecs())
        if (codec->fourcc == fourcc)
            return codec;
    return nullptr;
}

const audio_codec *find_audio_codec(WORD format_tag) {
    for (const audio_codec *codec : audio_codecs())
        if (codec->format_tag == format_tag)
            return codec;
    return nullptr;
}

const std::vector<audio_format> &audio_format_rows() {
    // Bit rates in kbit/s for each rate, mono then stereo. The encoders
    // take nothing below 24 kbit/s.
    struct rate_rows {
        DWORD sample_rate;
        std::vector<DWORD> mono;
        std::vector<DWORD> stereo;
    };
    static const std::vector<audio_format> rows = [] {
        const rate_rows table[] = {
            {8000, {24, 32}, {24, 32, 48}},
            {11025, {24, 32}, {24, 32, 48}},
            {16000, {24, 32, 48}, {24, 32, 48, 64}},
            {22050, {24, 32, 48}, {32, 48, 64}},
            {32000, {32, 48, 64}, {48, 64, 96}},
            {44100, {32, 48, 64, 96}, {48, 64, 96, 128, 160, 192, 256, 320}},
            {48000, {48, 64, 96}, {64, 96, 128, 160, 192, 256, 320}},
        };
        std::vector<audio_format> all;
        // Mono rows come before stereo ones within a rate: 8000 Hz gives 24000 and 32000 bit/s
        // mono, then 24000, 32000 and 48000 stereo.
        for (const rate_rows &rate : table) {
            for (DWORD kbps : rate.mono)
                all.push_back({rate.sample_rate, 1, kbps * 1000});
            for (DWORD kbps : rate.stereo)
                all.push_back({rate.sample_rate, 2, kbps * 1000});
        }
        return all;
    }();
    return rows;
}

wmrt::media_type video_codec_format(const video_codec &codec) {
    return wmrt::video_type(320, 240, video_catalogue_bit_count, codec.fourcc, 333333, 300000);
}

// Goes by address, not content, so a copy of an entry gets the table's size. The place is in the
// full table: wmav2 is 1 even when wmav1 was filtered out.
size_t audio_codec_table_index(const audio_codec &codec) {
    constexpr size_t count = sizeof all_audio_codecs / sizeof all_audio_codecs[0];
    size_t index = static_cast<size_t>(&codec - all_audio_codecs);
    return &codec < all_audio_codecs || index >= count ? count : index;
}

size_t audio_codec_table_size() {
    return sizeof all_audio_codecs / sizeof all_audio_codecs[0];
}

} // namespace ffrt
