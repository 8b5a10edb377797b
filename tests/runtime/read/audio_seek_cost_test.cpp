// What an audio seek costs, counted rather than timed: the packets a seek
// gives the decoder, from its restart point to its first buffer, stay
// within a few seconds of the stream however far the target lies, and the
// buffer is FFmpeg's sound at the target.
#include "media_tools.h"
#include "read/audio_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// The packets of the file's first audio stream, as ffprobe counts them.
int64_t audio_packets(const std::string &path) {
    std::string out;
    if (!media::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-count_packets",
                     "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path},
                    &out))
        return 0;
    return std::atoll(out.c_str());
}

TEST(AudioSeekCost, ASeekDecodesNoMoreThanFiveSecondsOfTheStream) {
    // Seven minutes of WMA v2 (no noise coding at this rate): a fresh
    // decoder catches up with the sequential one within a packet or two.
    const std::string path = media::scratch_path("seek_cost.wma");
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{"wmav2", 44100, 2, 64000};
    recipe.seconds = 420;
    ASSERT_TRUE(media::make_asf(path, recipe));
    const std::vector<int16_t> reference = media::decode_audio(path, 2);
    const int64_t total = static_cast<int64_t>(reference.size()) / 2;
    ASSERT_GT(total, 419 * 44100);
    const int64_t packets = audio_packets(path);
    ASSERT_GT(packets, 1000);
    const uint64_t bound = static_cast<uint64_t>(packets * 5 / 420);

    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(path, 0, -1, source), 0);
    std::vector<int16_t> buffer(ffrt::audio_buffer_frames * 2);
    const int64_t targets[] = {total - 3000, 44100 * 200 + 7, 5,         total / 2,
                               total / 3,    44100 * 30,      total - 1, 44100 * 400,
                               total / 7,    2048 * 100,      1,         total * 5 / 6,
                               total / 4,    44100 * 61};
    for (int64_t target : targets) {
        uint64_t before = ffrt::audio_seek_packets();
        source->move(target);
        int64_t frames = 0, first = -1;
        ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0) << target;
        uint64_t decoded = ffrt::audio_seek_packets() - before;
        EXPECT_LE(decoded, bound) << "a seek to " << target << " decoded " << decoded << " packets";
        ASSERT_EQ(first, target);
        ASSERT_GT(frames, 0);
        for (int64_t i = 0; i < frames * 2; i++)
            ASSERT_EQ(buffer[i], reference[static_cast<size_t>(target * 2 + i)])
                << "sample frame " << target + i / 2 << " after a seek to " << target;
    }
}

} // namespace

// The hashes a seek makes for an index from the packets are kept: a second
// seek to the same place checks its one fresh decoder against them, where
// the first needed two that agree.
TEST(AudioSeekCost, ASeekBackToAPlaceUsesTheHashesTheFirstOneMade) {
    const std::string path = media::scratch_path("seek_hashes.wma");
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{"wmav2", 44100, 2, 64000};
    recipe.seconds = 90;
    ASSERT_TRUE(media::make_asf(path, recipe));
    const std::vector<int16_t> reference = media::decode_audio(path, 2);
    const int64_t total = static_cast<int64_t>(reference.size()) / 2;
    ASSERT_GT(total, 89 * 44100);

    std::unique_ptr<ffrt::audio_source> source;
    ASSERT_EQ(ffrt::audio_source::open(path, 0, -1, source), 0);
    std::vector<int16_t> buffer(ffrt::audio_buffer_frames * 2);
    for (int64_t target : {int64_t(44100) * 70 + 11, total / 3}) {
        uint64_t cost[2] = {};
        for (int round = 0; round < 2; round++) {
            source->move(target / 5); // away, then back
            int64_t frames = 0, first = -1;
            ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0);
            uint64_t before = ffrt::audio_seek_packets();
            source->move(target);
            ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0) << target;
            cost[round] = ffrt::audio_seek_packets() - before;
            ASSERT_EQ(first, target);
            ASSERT_GT(frames, 0);
            for (int64_t i = 0; i < frames * 2; i++)
                ASSERT_EQ(buffer[i], reference[static_cast<size_t>(target * 2 + i)])
                    << "sample frame " << target + i / 2 << " after a seek to " << target;
        }
        EXPECT_LT(cost[1], cost[0]) << "a seek back to " << target << " decoded " << cost[1]
                                    << " packets, the first " << cost[0];
    }
}
