// Both streams of one file through one handle, as a player reads them:
// interleaved reads, and seeks of one stream followed by the other's (the
// library's resync), each stream staying exact.
#include "host.h"

namespace {

struct both {
    std::string path;
    media::decoded_video video;
    clock_audio audio;
};

const both &file() {
    static const both made = [] {
        both b;
        media::file_recipe recipe;
        recipe.video = media::video_recipe{"wmv2", 160, 120, "30000/1001", 12};
        recipe.audio = media::audio_recipe{"wmav2", 44100, 2, 64000};
        recipe.seconds = 4;
        b.path = media::scratch_path("both.wmv");
        if (media::make_asf(b.path, recipe)) {
            b.video = media::decode_video(b.path);
            b.audio = reference_audio(b.path, 2, 44100);
        }
        return b;
    }();
    return made;
}

bool frame_matches(wm_handle *h, const media::decoded_video &video, size_t index) {
    std::vector<uint8_t> frame(video.frames.at(0).size());
    return wm_video_read(h, frame.data()) == 1 && frame == video.frames.at(index);
}

int64_t audio_mismatch(wm_handle *h, const clock_audio &audio, int64_t first, int32_t count) {
    std::vector<int16_t> pcm(static_cast<size_t>(count) * 2);
    if (wm_audio_read(h, pcm.data(), count) != count)
        return first;
    return first_difference(audio, first, pcm, count);
}

TEST(ReadBoth, InterleavedReadsKeepEachStreamInPlace) {
    const both &f = file();
    ASSERT_FALSE(f.video.frames.empty());
    open_file h(f.path);
    ASSERT_NE(h.handle, nullptr) << h.error;
    // One frame, then the audio of one frame period (1471 or 1472 sample
    // frames at 29.97 fps), as a player alternates them.
    int64_t audio_at = 0;
    for (size_t i = 0; i < f.video.frames.size(); i++) {
        ASSERT_TRUE(frame_matches(h.handle, f.video, i)) << "frame " << i;
        int64_t until = static_cast<int64_t>((i + 1) * 44100 * 1001 / 30000);
        int32_t count = static_cast<int32_t>(std::min(until, f.audio.frames()) - audio_at);
        if (count <= 0)
            continue;
        ASSERT_EQ(audio_mismatch(h.handle, f.audio, audio_at, count), -1) << "frame " << i;
        audio_at += count;
    }
}

TEST(ReadBoth, EachStreamSeeksAfterTheOther) {
    const both &f = file();
    ASSERT_FALSE(f.video.frames.empty());
    open_file h(f.path);
    ASSERT_NE(h.handle, nullptr) << h.error;
    size_t frames = f.video.frames.size();
    const struct {
        size_t frame;
        int64_t sample;
    } points[] = {{frames / 2, 90000}, {3, 2000}, {frames - 2, f.audio.frames() - 3000}, {0, 0}};
    for (const auto &p : points) {
        ASSERT_EQ(wm_video_seek(h.handle, static_cast<uint32_t>(p.frame)), 1);
        ASSERT_TRUE(frame_matches(h.handle, f.video, p.frame)) << p.frame;
        ASSERT_EQ(wm_audio_seek(h.handle, static_cast<uint32_t>(p.sample)), 1);
        ASSERT_EQ(audio_mismatch(h.handle, f.audio, p.sample, 2500), -1) << p.sample;
        // The audio seek moved the shared reader: the video seeks again to
        // where it stands, and goes on from there.
        ASSERT_EQ(wm_video_seek(h.handle, static_cast<uint32_t>(p.frame + 1)), 1);
        ASSERT_TRUE(frame_matches(h.handle, f.video, p.frame + 1)) << p.frame + 1;
    }
}

} // namespace
