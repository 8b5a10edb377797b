// The audio index made from WMA v1/v2 packets without decoding them holds,
// for every packet, the place the decode gives it: on every WMA v1/v2
// stream of the Windows-made files and other projects' test data (the
// files that use the bit reservoir, which FFmpeg's encoder never does),
// and on files made at test time. Where a damaged packet makes the decode
// disagree, the sequential read keeps the decode's own places.
#include "media_tools.h"
#include "read/audio_source.h"
#include "windows_files.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <memory>

namespace {

// The indices of a file's streams of the codecs, as FFmpeg's demuxer
// numbers them.
std::vector<int> streams_of(const std::string &path, std::initializer_list<AVCodecID> codecs) {
    return media::asf_streams_of(path, std::vector<int>(codecs.begin(), codecs.end()));
}

// Whether the two indexes give every packet the same place and the stream
// the same start and end; the first difference in `why`.
bool same_places(const ffrt::audio_index &a, const ffrt::audio_index &b, std::string &why) {
    if (a.packets.size() != b.packets.size()) {
        why = std::to_string(a.packets.size()) + " packets against " +
              std::to_string(b.packets.size());
        return false;
    }
    for (size_t i = 0; i < a.packets.size(); i++) {
        const ffrt::audio_packet &p = a.packets[i], &q = b.packets[i];
        if (p.pts != q.pts || p.size != q.size || p.expected != q.expected ||
            p.deviation != q.deviation || p.placing != q.placing) {
            why = "packet " + std::to_string(i) + ": place " + std::to_string(p.expected) +
                  " against " + std::to_string(q.expected);
            return false;
        }
    }
    if (a.end != b.end || a.origin != b.origin || a.first_pts != b.first_pts ||
        a.first_frame != b.first_frame) {
        why = "end " + std::to_string(a.end) + " against " + std::to_string(b.end) +
              ", first frame " + std::to_string(a.first_frame) + " against " +
              std::to_string(b.first_frame);
        return false;
    }
    return true;
}

const std::initializer_list<AVCodecID> wma_v1_v2 = {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2};

// Indexes every stream of the codecs in the files both ways, with the clock
// at the stream's start and at a video origin of 0; the number of streams.
int check_files(const std::vector<std::string> &paths,
                std::initializer_list<AVCodecID> codecs = wma_v1_v2) {
    int streams = 0;
    for (const std::string &path : paths) {
        for (int stream : streams_of(path, codecs)) {
            for (int64_t origin : {int64_t(-1), int64_t(0)}) {
                SCOPED_TRACE(path + " stream " + std::to_string(stream) + " origin " +
                             std::to_string(origin));
                std::shared_ptr<const ffrt::audio_index> predicted, decoded;
                int made = ffrt::index_audio_stream(path, stream, origin,
                                                    ffrt::audio_indexing::from_packets, predicted);
                int made_too = ffrt::index_audio_stream(path, stream, origin,
                                                        ffrt::audio_indexing::by_decoding, decoded);
                EXPECT_EQ(made, made_too);
                if (made < 0 || made_too < 0)
                    continue;
                EXPECT_TRUE(predicted->from_packets) << "indexed by decoding";
                std::string why;
                EXPECT_TRUE(same_places(*predicted, *decoded, why)) << why;
            }
            streams++;
        }
    }
    return streams;
}

TEST(AudioIndexFromPackets, PlacesOfEveryWindowsMadeWmaStreamAreTheDecodes) {
    EXPECT_GE(check_files(media_files_in(windows_media_dir())), 5);
}

TEST(AudioIndexFromPackets, PlacesOfEveryWmaStreamOfOtherProjectsAreTheDecodes) {
    std::vector<std::string> paths = media_files_in(github_media_dir());
    if (paths.empty())
        GTEST_SKIP() << "no " << github_media_dir();
    EXPECT_GE(check_files(paths), 5);
}

// WMA Pro: every stream here carries its frames' lengths, so every one is
// indexed from its frame headers.
std::vector<std::string> files_with_pro() {
    std::vector<std::string> paths;
    for (const std::string &dir : {windows_media_dir(), github_media_dir()})
        for (const std::string &path : media_files_in(dir))
            if (!streams_of(path, {AV_CODEC_ID_WMAPRO}).empty())
                paths.push_back(path);
    return paths;
}

TEST(AudioIndexFromPackets, PlacesOfEveryWmaProStreamAreTheDecodes) {
    std::vector<std::string> paths = files_with_pro();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(check_files(paths, {AV_CODEC_ID_WMAPRO}), static_cast<int>(paths.size()));
}

// The sound of each WMA Pro stream, read from the start and after seeks
// anywhere, is FFmpeg's decode (stereo as FFmpeg folds it).
TEST(AudioIndexFromPackets, WmaProSoundIsFFmpegsDecodeAfterSeeks) {
    for (const std::string &path : files_with_pro()) {
        SCOPED_TRACE(path);
        int stream = streams_of(path, {AV_CODEC_ID_WMAPRO}).back();
        std::unique_ptr<ffrt::audio_source> source;
        ASSERT_EQ(ffrt::audio_source::open(path, stream, -1, source), 0);
        const int channels = source->block_align() / 2;
        const std::vector<int16_t> reference = media::decode_audio(path, channels, 0);
        ASSERT_FALSE(reference.empty());
        const int64_t total = static_cast<int64_t>(reference.size()) / channels;
        EXPECT_EQ(source->end_from(0), total);
        std::vector<int16_t> sound, buffer(ffrt::audio_buffer_frames * channels);
        int64_t frames = 0, first = 0;
        while (source->next_buffer(buffer.data(), &frames, &first) == 0) {
            ASSERT_EQ(first, static_cast<int64_t>(sound.size()) / channels);
            sound.insert(sound.end(), buffer.begin(), buffer.begin() + frames * channels);
        }
        ASSERT_EQ(sound.size(), reference.size());
        EXPECT_TRUE(sound == reference);
        for (int64_t target : {total / 2, total - 1, int64_t(1), total / 3, total - 5000,
                               int64_t(4097), total * 4 / 5}) {
            source->move(target);
            ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0);
            ASSERT_EQ(first, target);
            for (int64_t i = 0; i < frames * channels; i++)
                ASSERT_EQ(buffer[i], reference[static_cast<size_t>(target * channels + i)])
                    << "after a seek to " << target << ", sample " << i;
        }
    }
}

// WMA Pro coefficients damaged in the middle of packets, their frame
// headers intact: the index from the packets places frames that the decode
// drops. Read from the start and after seeks, the sound is FFmpeg's decode
// of the damaged file all the same.
TEST(AudioIndexFromPackets, AWmaProDecodeThatDisagreesKeepsItsOwnPlaces) {
    const std::string clean =
        github_media_dir() + "/moon__BigBuckBunny-9-16-WMAPRO10-VBR-128kbps-96khz-2-24bit.wma";
    std::vector<uint8_t> bytes = media::read_file(clean);
    if (bytes.empty())
        GTEST_SKIP() << "no " << clean;
    for (int packet : {5, 6, 14}) {
        std::vector<uint8_t> coded = media::packet_bytes(clean, false, packet);
        ASSERT_GT(coded.size(), 200u);
        auto found = std::search(bytes.begin(), bytes.end(), coded.begin(), coded.end());
        ASSERT_NE(found, bytes.end());
        std::fill(found + 100, found + 180, uint8_t(0x00));
    }
    const std::string path = media::scratch_path("damaged_pro.wma");
    ASSERT_TRUE(media::write_file(path, bytes));
    const int channels = 2;
    // Where the decoder drops frames, their time is a hole, silent.
    const std::vector<int16_t> reference =
        media::decode_audio_filling_holes(path, channels, 0, ffrt::hole_seconds);
    ASSERT_NE(reference, media::decode_audio(clean, channels)) << "the damage changes nothing";

    std::shared_ptr<const ffrt::audio_index> predicted, decoded;
    ASSERT_EQ(ffrt::index_audio_stream(path, 0, -1, ffrt::audio_indexing::from_packets, predicted),
              0);
    ASSERT_EQ(ffrt::index_audio_stream(path, 0, -1, ffrt::audio_indexing::by_decoding, decoded), 0);
    std::string why;
    EXPECT_TRUE(predicted->from_packets) << "indexed by decoding";
    EXPECT_FALSE(same_places(*predicted, *decoded, why)) << "the prediction is not put to the test";

    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(path, 0, -1, source), 0);
    std::vector<int16_t> sound, buffer(ffrt::audio_buffer_frames * channels);
    int64_t frames = 0, first = 0;
    while (source->next_buffer(buffer.data(), &frames, &first) == 0) {
        ASSERT_EQ(first, static_cast<int64_t>(sound.size()) / channels);
        sound.insert(sound.end(), buffer.begin(), buffer.begin() + frames * channels);
    }
    ASSERT_EQ(sound.size(), reference.size());
    EXPECT_TRUE(sound == reference);
    const int64_t total = static_cast<int64_t>(reference.size()) / channels;
    for (int64_t target : {total / 2, int64_t(3000), total - 2000, total / 5}) {
        source->move(target);
        ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0);
        ASSERT_EQ(first, target);
        for (int64_t i = 0; i < frames * channels; i++)
            ASSERT_EQ(buffer[i], reference[static_cast<size_t>(target * channels + i)])
                << "after a seek to " << target << ", sample " << i;
    }
}

// Files of FFmpeg's encoder at the rates and channel counts of both
// versions, with video (the clock's origin its first frame) and without.
TEST(AudioIndexFromPackets, PlacesOfMadeFilesAreTheDecodes) {
    struct made {
        const char *codec;
        int rate, channels, bit_rate;
        bool video;
    };
    const made cases[] = {{"wmav2", 44100, 2, 128000, true}, {"wmav2", 22050, 1, 32000, false},
                          {"wmav1", 48000, 2, 64000, false}, {"wmav1", 11025, 1, 24000, true},
                          {"wmav2", 8000, 1, 24000, true},   {"wmav2", 16000, 1, 24000, false}};
    std::vector<std::string> paths;
    for (const made &c : cases) {
        media::file_recipe recipe;
        recipe.audio = media::audio_recipe{c.codec, c.rate, c.channels, c.bit_rate};
        if (c.video)
            recipe.video = media::video_recipe{"wmv2", 32, 32, "5", 12, 20000};
        recipe.seconds = 7;
        std::string path =
            media::scratch_path(std::string(c.codec) + "_" + std::to_string(c.rate) + ".wmv");
        ASSERT_TRUE(media::make_asf(path, recipe));
        paths.push_back(path);
    }
    EXPECT_EQ(check_files(paths), 6);
}

// A packet whose frame does not decode: the index from the packets places
// a frame there that the decode lacks. Read from the start, the sound is
// FFmpeg's decode of the damaged file all the same (the frames after it
// follow on), and seeks after the read take their places from the decode.
TEST(AudioIndexFromPackets, ADecodeThatDisagreesKeepsItsOwnPlaces) {
    const std::string clean = media::scratch_path("undamaged.wma");
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{"wmav2", 44100, 1, 48000};
    recipe.seconds = 6;
    ASSERT_TRUE(media::make_asf(clean, recipe));
    std::vector<uint8_t> bytes = media::read_file(clean);
    ASSERT_TRUE(media::overwrite_packet(bytes, media::packet_bytes(clean, false, 40), 0xFF));
    const std::string path = media::scratch_path("damaged.wma");
    ASSERT_TRUE(media::write_file(path, bytes));
    const std::vector<int16_t> reference = media::decode_audio(path, 1);
    ASSERT_LT(reference.size(), media::decode_audio(clean, 1).size()) << "a frame is lost";

    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(path, 0, -1, source), 0);
    std::vector<int16_t> sound, buffer(ffrt::audio_buffer_frames);
    int64_t frames = 0, first = 0;
    while (source->next_buffer(buffer.data(), &frames, &first) == 0) {
        ASSERT_EQ(first, static_cast<int64_t>(sound.size()));
        sound.insert(sound.end(), buffer.begin(), buffer.begin() + frames);
    }
    ASSERT_EQ(sound.size(), reference.size());
    EXPECT_TRUE(sound == reference);
    for (int64_t target : {int64_t(200000), int64_t(3000), int64_t(100000)}) {
        source->move(target);
        ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0);
        ASSERT_EQ(first, target);
        for (int64_t i = 0; i < frames; i++)
            ASSERT_EQ(buffer[i], reference[static_cast<size_t>(target + i)])
                << "sample frame " << target + i;
    }
}

} // namespace

// An hour of a codec that is decoded into its index (MS ADPCM at 8 kHz):
// the index keeps every packet's hash, from the first packet to the flush,
// in little room, and the sound read from the start and after seeks far
// into the hour is FFmpeg's decode.
TEST(AudioIndexByDecoding, AnHourKeepsEveryPacketsHashAndReadsAsFFmpegsDecode) {
    const std::string path = media::scratch_path("adpcm_an_hour.wma");
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{"adpcm_ms", 8000, 1, 32000};
    recipe.seconds = 3600;
    ASSERT_TRUE(media::make_asf(path, recipe));
    const std::vector<int16_t> reference = media::decode_audio(path, 1);
    const int64_t total = static_cast<int64_t>(reference.size());
    ASSERT_GE(total, 3600 * 8000);

    std::shared_ptr<const ffrt::audio_index> index;
    ASSERT_EQ(ffrt::index_audio_stream(path, 0, -1, ffrt::audio_indexing::from_packets, index), 0);
    ASSERT_FALSE(index->from_packets);
    const ffrt::audio_packets &packets = index->packets;
    ASSERT_GT(packets.size(), 10000u);
    EXPECT_EQ(packets[packets.size() - 1].size, -1) << "the flush";
    for (size_t n = 0; n < packets.size(); n++) {
        uint64_t hash = 0;
        ASSERT_TRUE(packets.hash_of(static_cast<int64_t>(n), &hash)) << "packet " << n;
    }
    EXPECT_LE(packets.memory(), packets.size() * 16);

    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(path, 0, -1, source), 0);
    EXPECT_EQ(source->end_from(0), total);
    std::vector<int16_t> sound, buffer(ffrt::audio_buffer_frames);
    sound.reserve(reference.size());
    int64_t frames = 0, first = 0;
    while (source->next_buffer(buffer.data(), &frames, &first) == 0) {
        ASSERT_EQ(first, static_cast<int64_t>(sound.size()));
        sound.insert(sound.end(), buffer.begin(), buffer.begin() + frames);
    }
    ASSERT_EQ(sound.size(), reference.size());
    EXPECT_TRUE(sound == reference);
    for (int64_t target :
         {total / 2, total - 1, int64_t(1), total * 9 / 10, total / 7 + 3, total - 100000}) {
        source->move(target);
        // A second of sound after the seek.
        for (int64_t at = target; at < std::min(total, target + 8000); at += frames) {
            ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0);
            ASSERT_EQ(first, at);
            for (int64_t i = 0; i < frames; i++)
                ASSERT_EQ(buffer[i], reference[static_cast<size_t>(at + i)])
                    << "after a seek to " << target << ", sample frame " << at + i;
        }
    }
}
