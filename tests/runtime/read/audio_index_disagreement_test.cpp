// A read whose index is not its file's packets: the index of one made
// file kept as the index of another, whose packets come at other times,
// end sooner or later, or have other sizes (as a packet walk's index of a
// damaged file may differ from what the demuxer reads). Every read ends:
// from the start, after seeks anywhere and beyond the end, and its sound
// is FFmpeg's decode of the file read, sample for sample.
#include "media_tools.h"
#include "read/audio_source.h"
#include "read/input_file.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

media::file_recipe wma(double seconds, int bit_rate) {
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{"wmav2", 22050, 1, bit_rate};
    recipe.seconds = seconds;
    return recipe;
}

// Reads `source` to its end, failing past `limit` sample frames (a read
// that would not end).
std::vector<int16_t> read_all(ffrt::audio_source &source, int64_t limit) {
    std::vector<int16_t> sound, buffer(ffrt::audio_buffer_frames);
    int64_t frames = 0, first = 0;
    while (source.next_buffer(buffer.data(), &frames, &first) == 0) {
        EXPECT_EQ(first, static_cast<int64_t>(sound.size()));
        sound.insert(sound.end(), buffer.begin(), buffer.begin() + frames);
        if (static_cast<int64_t>(sound.size()) > limit) {
            ADD_FAILURE() << "the read goes on past " << limit << " sample frames";
            break;
        }
    }
    return sound;
}

TEST(AudioIndexDisagreement, EveryReadEndsWithTheSoundOfTheFileRead) {
    const std::string indexed = media::scratch_path("disagree_indexed.wma");
    ASSERT_TRUE(media::make_asf(indexed, wma(40, 32000)));

    struct planted {
        const char *name;
        media::file_recipe recipe;
        bool holes; // timestamps moved on: the hole is silence
    };
    media::file_recipe later = wma(40, 32000);
    later.hole_at = 15;
    later.hole_seconds = 3;
    // Every time half an hour on: the index's clock starts elsewhere.
    media::file_recipe elsewhere = wma(40, 32000);
    elsewhere.hole_at = 0;
    elsewhere.hole_seconds = 1800;
    const planted cases[] = {
        {"disagree_elsewhere.wma", elsewhere, false},
        {"disagree_later.wma", later, true},             // other times from 15 s on
        {"disagree_shorter.wma", wma(20, 32000), false}, // the packets end early
        {"disagree_longer.wma", wma(70, 32000), false},  // more packets than indexed
        {"disagree_sizes.wma", wma(40, 48000), false},   // other sizes throughout
    };
    std::shared_ptr<const ffrt::audio_index> made;
    ASSERT_EQ(ffrt::index_audio_stream(indexed, 0, -1, ffrt::audio_indexing::from_packets, made),
              0);
    ASSERT_TRUE(made->from_packets);

    for (const planted &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = media::scratch_path(c.name);
        ASSERT_TRUE(media::make_asf(path, c.recipe));
        const std::vector<int16_t> reference =
            c.holes ? media::decode_audio_filling_holes(path, 1, 0, ffrt::hole_seconds)
                    : media::decode_audio(path, 1);
        ASSERT_FALSE(reference.empty());
        const int64_t total = static_cast<int64_t>(reference.size());

        // A fresh copy for each file: a source may index its file anew in
        // the index's place.
        auto copy = std::make_shared<ffrt::audio_index>();
        copy->packets = made->packets;
        copy->end = made->end;
        copy->origin = made->origin;
        copy->first_pts = made->first_pts;
        copy->first_frame = made->first_frame;
        copy->from_packets = made->from_packets;
        copy->walked = made->walked;
        std::shared_ptr<const ffrt::input_file> file = ffrt::input_file::open(path);
        ASSERT_TRUE(file);
        ffrt::keep_audio_index(*file, 0, -1, copy);

        std::unique_ptr<ffrt::audio_source> source;
        ASSERT_EQ(ffrt::audio_source::open(path, 0, -1, source), 0);
        const std::vector<int16_t> sound = read_all(*source, total + 22050 * 10);
        ASSERT_EQ(sound.size(), reference.size());
        EXPECT_TRUE(sound == reference);

        std::vector<int16_t> buffer(ffrt::audio_buffer_frames);
        int64_t frames = 0, first = 0;
        for (int64_t target : {total / 2, int64_t(3000), total - 2000, total / 5, total - 1}) {
            source->move(target);
            ASSERT_EQ(source->next_buffer(buffer.data(), &frames, &first), 0);
            ASSERT_EQ(first, target);
            for (int64_t i = 0; i < frames; i++)
                ASSERT_EQ(buffer[i], reference[static_cast<size_t>(target + i)])
                    << "after a seek to " << target << ", sample " << i;
        }
        // The end is the file's, once it is indexed anew.
        EXPECT_EQ(source->end_from(0), total);
        source->move(total + 5000);
        EXPECT_NE(source->next_buffer(buffer.data(), &frames, &first), 0);
        source->move(0);
        EXPECT_TRUE(read_all(*source, total + 22050 * 10) == reference);
    }
}

} // namespace
