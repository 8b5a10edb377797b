// Files whose times or header mislead, made at test time: one video packet
// stamped late, a header that declares a second of ten minutes, sound
// first read from its end, frames a millisecond apart, an hour at a rate
// that varies from frame to frame, and a file of several bit rates whose
// first video stream holds no packets. Frame n is FFmpeg's picture n
// however it is reached, and the sound is FFmpeg's decode on the clock of
// the first picture of the video stream read.
#include "host.h"
#include "picture_digest.h"
#include "retime.h"

#include <algorithm>
#include <random>
#include <sstream>

namespace {

uint64_t read_hash(wm_handle *h, std::vector<uint8_t> &frame) {
    if (wm_video_read(h, frame.data()) != 1)
        return 0;
    return media::picture_hash(frame.data(), frame.size());
}

// Opens `path` and checks that it reads as `pictures` at `rate`, frame n
// picture n, sequentially and after a seek to each of `targets` from the
// end (a fresh decoder each time).
void expect_frame_n_is_picture_n(const std::string &path, const media::video_digest &pictures,
                                 double rate, const std::vector<uint32_t> &targets) {
    ASSERT_GT(pictures.hashes.size(), 1u) << "no FFmpeg reference";
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_NEAR(info.rate, rate, 1e-9);
    ASSERT_EQ(info.frames, pictures.hashes.size());
    std::vector<uint8_t> frame(static_cast<size_t>(info.width) * info.height * 3);
    for (uint32_t n = 0; n < info.frames; n++)
        ASSERT_EQ(read_hash(file.handle, frame), pictures.hashes[n]) << "frame " << n;
    uint32_t last = info.frames - 1;
    int wrong = 0;
    for (uint32_t target : targets) {
        ASSERT_EQ(wm_video_seek(file.handle, last), 1);
        read_hash(file.handle, frame);
        ASSERT_EQ(wm_video_seek(file.handle, target), 1);
        wrong += read_hash(file.handle, frame) != pictures.hashes[target];
    }
    EXPECT_EQ(wrong, 0) << "of " << targets.size() << " seeks";
}

// The whole sound of `path`, read from the open on, is FFmpeg's decode on
// the reader's clock.
void expect_whole_sound(const std::string &path, int channels, int rate) {
    clock_audio reference = reference_audio(path, channels, rate);
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    audio_info info = get_audio_info(file.handle);
    ASSERT_EQ(info.samples, reference.frames());
    std::vector<int16_t> pcm(static_cast<size_t>(info.samples) * channels);
    ASSERT_EQ(wm_audio_read(file.handle, pcm.data(), static_cast<int32_t>(info.samples)),
              static_cast<int32_t>(info.samples));
    EXPECT_EQ(first_difference(reference, 0, pcm, info.samples), -1);
}

std::vector<uint32_t> every(uint32_t frames, uint32_t step) {
    std::vector<uint32_t> targets;
    for (uint32_t n = 0; n < frames; n += step)
        targets.push_back(n);
    targets.push_back(frames - 1);
    return targets;
}

// 200 frames of WMV2 at 25 fps, frame 100 stamped `late` seconds instead
// of 4: a damaged time costs no frame after it (decoders that give a
// picture per packet take the packets in file order), and here not even
// its own, the frame after its neighbour's being free.
TEST(DamagedTimes, ALateTimeHoldsBackNoFrameAfterIt) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", 64, 48, "25", 12};
    recipe.seconds = 8;
    std::string made = media::scratch_path("late_source.wmv");
    ASSERT_TRUE(media::make_asf(made, recipe));
    for (double late : {6.0, 50.0}) {
        SCOPED_TRACE("frame 100 stamped " + std::to_string(late) + " s");
        std::string path = media::scratch_path("late.wmv");
        ASSERT_TRUE(media::write_file(path, media::read_file(made)));
        ASSERT_TRUE(media::set_video_packet_time(path, 100, late));
        std::string times;
        ASSERT_TRUE(media::run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                "packet=dts_time", "-of", "csv=p=0", path},
                               &times));
        std::istringstream lines(times);
        std::vector<double> packet_times;
        for (std::string line; std::getline(lines, line);)
            packet_times.push_back(std::atof(line.c_str()));
        ASSERT_EQ(packet_times.size(), 200u);
        ASSERT_EQ(packet_times[100], late);
        ASSERT_EQ(packet_times[101], 4.04);
        media::video_digest pictures = media::digest_video(path, 0, 25);
        ASSERT_EQ(pictures.hashes.size(), 200u);
        expect_frame_n_is_picture_n(path, pictures, 25, every(200, 1));
    }
}

// Ten minutes of packets under a header that says one second: the end is
// where the packets end, for the video as for the sound.
TEST(DamagedTimes, AHeaderEndingEarlyLosesNoFrame) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", 32, 32, "10", 50, 20000};
    recipe.audio = media::audio_recipe{"wmav2", 8000, 1, 24000};
    recipe.seconds = 600;
    std::string path = media::scratch_path("header_one_second.wmv");
    ASSERT_TRUE(media::make_asf(path, recipe));
    ASSERT_TRUE(media::set_play_duration(path, 1.0));
    media::video_digest pictures = media::digest_video(path, 0, 10);
    ASSERT_EQ(pictures.hashes.size(), 6000u);
    std::vector<uint32_t> targets = {0, 10, 599, 610, 611, 3000, 5990, 5999};
    expect_frame_n_is_picture_n(path, pictures, 10, targets);
    expect_whole_sound(path, 1, 8000);
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    EXPECT_GT(get_audio_info(file.handle).samples, 599u * 8000);
}

// Two minutes of video and sound, the sound measured from its end at
// opening before anything of it is read from the start: FFmpeg's
// correction of wrapped times, taking that first read for its reference,
// moved every time more than a minute before it 2^32 ms on, and the whole
// sound was silence.
TEST(DamagedTimes, SoundReadAfterItsEndWasMeasured) {
    media::file_recipe recipe;
    recipe.video = media::video_recipe{"wmv2", 32, 32, "10", 50, 20000};
    recipe.audio = media::audio_recipe{"wmav2", 22050, 2, 48000};
    recipe.seconds = 120;
    std::string path = media::scratch_path("two_minutes.wmv");
    ASSERT_TRUE(media::make_asf(path, recipe));
    expect_whole_sound(path, 2, 22050);
}

// 1,000 frames a second, a millisecond apart: as many frames as pictures,
// and seeks land on their own frame.
TEST(DamagedTimes, AThousandFramesASecond) {
    std::string path = media::scratch_path("thousand_fps.wmv");
    ASSERT_TRUE(media::run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=32x32:rate=1000:duration=0.2", "-c:v", "wmv2", "-g",
                            "25", "-f", "asf", path}));
    media::video_digest pictures = media::digest_video(path, 0, 1000);
    ASSERT_EQ(pictures.hashes.size(), 200u);
    std::vector<uint32_t> targets = every(200, 6);
    ASSERT_EQ(targets.size(), 35u);
    targets.push_back(100);
    expect_frame_n_is_picture_n(path, pictures, 1000, targets);
}

// An hour of pictures 32.5 to 38.5 ms apart, on no grid: read at the
// slowest rate on which each has a frame of its own (30 fps), none lost,
// frame n the latest picture up to its time.
TEST(DamagedTimes, AnHourOfAVariableRateLosesNoPicture) {
    std::string path = media::scratch_path("hour_variable.wmv");
    ASSERT_TRUE(media::run({"ffmpeg",
                            "-nostdin",
                            "-y",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=32x32:rate=27.4:duration=3600",
                            "-vf",
                            "settb=1/1000,setpts='(N*0.0365+0.002*sin(N))/TB'",
                            "-fps_mode",
                            "passthrough",
                            "-enc_time_base",
                            "1/1000",
                            "-c:v",
                            "wmv2",
                            "-g",
                            "100",
                            "-b:v",
                            "20000",
                            "-f",
                            "asf",
                            path}));
    media::video_digest pictures = media::digest_video(path, 0, 30);
    ASSERT_GT(pictures.times.size(), 98000u);
    std::vector<size_t> shown = media::frames_of(pictures, 30);
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    video_info info = get_video_info(file.handle);
    EXPECT_EQ(info.rate, 30);
    ASSERT_EQ(info.frames, shown.size());
    std::vector<uint8_t> frame(static_cast<size_t>(info.width) * info.height * 3);
    std::vector<bool> seen(pictures.hashes.size());
    for (uint32_t n = 0; n < info.frames; n++) {
        ASSERT_EQ(read_hash(file.handle, frame), pictures.hashes[shown[n]]) << "frame " << n;
        seen[shown[n]] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << "pictures never shown";
    std::mt19937 random(3600);
    for (int i = 0; i < 12; i++) {
        uint32_t target = static_cast<uint32_t>(random() % info.frames);
        ASSERT_EQ(wm_video_seek(file.handle, target), 1);
        EXPECT_EQ(read_hash(file.handle, frame), pictures.hashes[shown[target]])
            << "after a seek to " << target;
    }
}

// Several video streams, of which only the last has packets, and sound
// 0.1 s after its first frame: the clock starts at that frame, so the
// sound starts after silence.
TEST(DamagedTimes, TheClockOfTheVideoStreamRead) {
    std::string path = media::scratch_path("empty_first_streams.asf");
    ASSERT_TRUE(media::run({"ffmpeg",
                            "-nostdin",
                            "-y",
                            "-loglevel",
                            "error",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=64x48:rate=15:duration=2,trim=start_frame=1000",
                            "-f",
                            "lavfi",
                            "-i",
                            "testsrc2=size=64x48:rate=15:duration=2",
                            "-itsoffset",
                            "0.1",
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=500:sample_rate=16000:duration=2",
                            "-map",
                            "0:v",
                            "-map",
                            "1:v",
                            "-map",
                            "2:a",
                            "-c:v",
                            "msmpeg4",
                            "-c:a",
                            "wmav2",
                            "-f",
                            "asf",
                            path}));
    ASSERT_FALSE(media::first_packet_time(path, true, 0).has_value());
    std::optional<double> video = media::first_packet_time(path, true, 1);
    std::optional<double> audio = media::first_audio_frame_time(path);
    ASSERT_TRUE(video && audio);
    clock_audio reference;
    reference.channels = 1;
    reference.samples = media::decode_audio(path, 1);
    reference.offset = std::llround((*audio - *video) * 16000);
    EXPECT_GT(reference.offset, 1000) << "the sound starts later than the video";

    media::video_digest pictures = media::digest_video(path, 1, 15);
    expect_frame_n_is_picture_n(path, pictures, 15, {0, 29, 5});
    open_file file(path);
    ASSERT_NE(file.handle, nullptr) << file.error;
    audio_info info = get_audio_info(file.handle);
    ASSERT_EQ(info.samples, reference.frames());
    std::vector<int16_t> pcm(info.samples);
    ASSERT_EQ(wm_audio_read(file.handle, pcm.data(), static_cast<int32_t>(info.samples)),
              static_cast<int32_t>(info.samples));
    EXPECT_EQ(first_difference(reference, 0, pcm, info.samples), -1);
}

} // namespace
