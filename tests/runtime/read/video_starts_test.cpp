// What the video sources of one stream find out about where seeks start
// and where the stream ends is kept with the open file and shared: a
// second source of the same file finds the key pictures, proven starts
// and end scans the first found, decodes nothing to find them again, and
// gives FFmpeg's pictures all the same; a file changed in place gets a
// record of its own; sources on two threads seek at once.
#include "host.h"
#include "media_tools.h"
#include "read/media_file.h"
#include "read/video_source.h"
#include "runtime_read_support.h"
#include "windows_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace {

// A WMV2 stream with the loop filter on (its decoder carries state across
// key frames, so seeks prove their starts), 64x48 at 5 frames a second, a
// key frame every 10 s, made by the ffmpeg command from `source`.
std::vector<std::string> loop_filter_wmv2(const std::string &source, int seconds,
                                          const std::string &out) {
    return {
        "ffmpeg",    "-nostdin", "-y",
        "-loglevel", "error",    "-f",
        "lavfi",     "-i",       source + "=size=64x48:rate=5:duration=" + std::to_string(seconds),
        "-c:v",      "wmv2",     "-flags",
        "+loop",     "-g",       "50",
        "-b:v",      "100k",     "-f",
        "asf",       out};
}

struct video_case {
    const char *name;
    std::string path;
    double rate; // the frame grid
};

// FFmpeg's pictures of a file, and which one each frame shows.
struct reference {
    media::packet_video_sums pictures;
    std::vector<size_t> shown;
};

const reference &reference_of(const video_case &c) {
    static std::map<std::string, reference> made;
    auto found = made.find(c.path);
    if (found != made.end())
        return found->second;
    reference &r = made[c.path];
    r.pictures = media::decode_video_packet_sums(c.path);
    media::packet_video times;
    times.times = r.pictures.times;
    r.shown = frame_pictures(times, c.rate);
    return r;
}

// The files, made once per run.
const video_case &hour_file() {
    static const video_case c = [] {
        std::string path = media::scratch_path("hour_loop_filter.wmv");
        if (!media::run(loop_filter_wmv2("testsrc2", 3600, path)))
            path.clear();
        return video_case{"an hour of WMV2 with the loop filter", path, 5};
    }();
    return c;
}

const video_case &windows_file() {
    static const video_case c{"WMFSDK WMV2 with the loop filter",
                              github_media_dir() + "/moon__timecode-long.wmv", 30};
    return c;
}

// The stream as the reader opens it (decoding) or as the detector does.
// The picture of frame `n` after a move there, as FFmpeg's picture sums
// give it (top row first, rows packed); empty at the end.
std::string picture_at(ffrt::video_source &source, int64_t n) {
    source.move(n * source.frame_period());
    int64_t time = -1;
    if (source.next_time(&time) < 0)
        return {};
    std::vector<uint8_t> image(source.image_size());
    source.picture(image.data());
    const size_t row = static_cast<size_t>(source.width()) * 3;
    const size_t stride = image.size() / static_cast<size_t>(source.height());
    std::vector<uint8_t> packed;
    packed.reserve(row * static_cast<size_t>(source.height()));
    for (int y = source.height() - 1; y >= 0; y--)
        packed.insert(packed.end(), image.begin() + static_cast<ptrdiff_t>(y * stride),
                      image.begin() + static_cast<ptrdiff_t>(y * stride + row));
    return media::md5_hex(packed.data(), packed.size());
}

// Frames all over the stream, in no order, the last one first.
std::vector<int64_t> targets_of(size_t frames, unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<int64_t> targets = {static_cast<int64_t>(frames) - 1, 0,
                                    static_cast<int64_t>(frames / 2)};
    while (static_cast<int>(targets.size()) < count)
        targets.push_back(static_cast<int64_t>(random() % frames));
    return targets;
}

// Seeks to every target, checking each picture against FFmpeg's; the
// packets decoded to find the starts.
uint64_t seek_and_check(ffrt::video_source &source, const reference &r,
                        const std::vector<int64_t> &targets, const char *who) {
    uint64_t before = ffrt::video_work_done().start_decodes();
    for (int64_t n : targets) {
        std::string got = picture_at(source, n);
        EXPECT_EQ(got, r.pictures.sums[r.shown[static_cast<size_t>(n)]])
            << who << ": frame " << n << " is not FFmpeg's picture " << r.shown[n];
    }
    return ffrt::video_work_done().start_decodes() - before;
}

class SharedStarts : public ::testing::TestWithParam<const video_case &(*)()> {};

TEST_P(SharedStarts, ASecondReaderSeeksOnTheStartsTheFirstProved) {
    const video_case &c = GetParam()();
    ASSERT_FALSE(c.path.empty());
    const reference &r = reference_of(c);
    ASSERT_GT(r.shown.size(), 100u);
    const std::vector<int64_t> targets = targets_of(r.shown.size(), 23, 24);

    auto first = open_video(c.path, true);
    ASSERT_TRUE(first);
    const uint64_t first_cost = seek_and_check(*first, r, targets, "the first reader");
    EXPECT_GT(first_cost, 0u) << "the first reader proved no start";
    std::printf("[ figures  ] %zu seeks: the first reader decoded %llu packets to find their "
                "starts\n",
                targets.size(), static_cast<unsigned long long>(first_cost));

    // Opened while the first is open: the same file, the same record. The
    // same moves in the same order (a short move forward reads on without
    // a seek, so another order would seek to other frames).
    auto second = open_video(c.path, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(seek_and_check(*second, r, targets, "the second reader"), 0u)
        << "the second reader decoded to find starts the first had found";

    // Targets of its own: it proves what it needs, and the first reader
    // then finds those too.
    const std::vector<int64_t> more = targets_of(r.shown.size(), 77, 12);
    EXPECT_GT(seek_and_check(*second, r, more, "the second reader, new targets"), 0u);
    EXPECT_EQ(seek_and_check(*first, r, more, "the first reader, the second's targets"), 0u);

    // Once both are gone, the file's record goes with them.
    first.reset();
    second.reset();
    auto third = open_video(c.path, true);
    ASSERT_TRUE(third);
    EXPECT_GT(seek_and_check(*third, r, {targets[0]}, "a reader after both closed"), 0u);
}

// The screen codec's muxer flags every packet a key frame: a seek decodes
// the flagged packets before its target alone until one is a key picture,
// and a second reader knows them all.
TEST(SharedStarts, KeyPicturesAreTriedOncePerFile) {
    const video_case c{"MSS2, every packet flagged",
                       github_media_dir() + "/moon__timecode-short-wmv9src.wmv", 30};
    const reference &r = reference_of(c);
    ASSERT_GT(r.shown.size(), 50u);
    const std::vector<int64_t> targets = {static_cast<int64_t>(r.shown.size()) - 1, 20, 45, 3};
    auto first = open_video(c.path, true);
    auto second = open_video(c.path, true);
    ASSERT_TRUE(first && second);
    const uint64_t before = ffrt::video_work_done().key_picture_decodes;
    seek_and_check(*first, r, targets, "the first reader");
    const uint64_t tried = ffrt::video_work_done().key_picture_decodes - before;
    EXPECT_GT(tried, targets.size()) << "more than one packet is tried for some seek";
    EXPECT_EQ(seek_and_check(*second, r, targets, "the second reader"), 0u);
}

// Where every packet flagged key is a key picture, the seek's own decoder
// made anew tells so on the packet it starts on: no packet is decoded
// alone beside it, and every frame is still FFmpeg's.
TEST(SharedStarts, KeyFlagsThatHoldCostNoDecodeBesideTheSeeks) {
    std::string path = media::scratch_path("ten_minutes_wmv2.wmv");
    ASSERT_TRUE(media::run({"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=64x48:rate=5:duration=600", "-c:v", "wmv2", "-g", "10",
                            "-b:v", "100k", "-f", "asf", path}));
    const video_case c{"ten minutes of WMV2, a key frame every 2 s", path, 5};
    const reference &r = reference_of(c);
    ASSERT_EQ(r.shown.size(), 3000u);
    auto source = open_video(c.path, true);
    ASSERT_TRUE(source);
    const uint64_t before = ffrt::video_work_done().key_picture_decodes;
    seek_and_check(*source, r, targets_of(r.shown.size(), 5, 40), "the reader");
    EXPECT_EQ(ffrt::video_work_done().key_picture_decodes - before, 0u)
        << "flagged packets were decoded alone beside the seeks";
}

TEST(SharedStarts, AFileChangedInPlaceIsNotReadWithTheOldRecord) {
    // Two minutes of one picture source, written over by two minutes of
    // another while the first reader still holds the file.
    const std::string path = media::scratch_path("changed_in_place.wmv");
    const std::string other = media::scratch_path("changed_in_place_other.wmv");
    ASSERT_TRUE(media::run(loop_filter_wmv2("testsrc2", 120, path)));
    ASSERT_TRUE(media::run(loop_filter_wmv2("testsrc", 120, other)));
    const video_case before{"before", path, 5};
    const reference old_pictures = reference_of(before);
    const std::vector<int64_t> targets = targets_of(old_pictures.shown.size(), 3, 10);

    auto first = open_video(path, true);
    ASSERT_TRUE(first);
    EXPECT_GT(seek_and_check(*first, old_pictures, targets, "the reader before"), 0u);
    const std::vector<uint8_t> bytes = media::read_file(other);
    ASSERT_TRUE(media::write_file(path, bytes)); // the same inode, other bytes

    const video_case after{"after", other, 5};
    const reference &new_pictures = reference_of(after);
    auto second = open_video(path, true);
    ASSERT_TRUE(second);
    const uint64_t proofs = ffrt::video_work_done().proof_decodes;
    seek_and_check(*second, new_pictures, targets, "the reader after");
    EXPECT_GT(ffrt::video_work_done().proof_decodes, proofs)
        << "the starts proved on the old bytes were taken for the new";
}

TEST(SharedStarts, TheDetectorsEndScanIsNotReadAgain) {
    const video_case &c = hour_file();
    ASSERT_FALSE(c.path.empty());
    const reference &r = reference_of(c);
    const int64_t period = 10000000 / 5;
    const int64_t expected = static_cast<int64_t>(r.shown.size() - 1) * period;
    const int64_t from = expected - 2 * 10000000;
    auto first = open_video(c.path, false);
    auto second = open_video(c.path, false);
    ASSERT_TRUE(first && second);
    uint64_t before = ffrt::video_work_done().end_scan_packets;
    EXPECT_EQ(first->last_frame_time(from, INT64_MAX), expected);
    uint64_t scanned = ffrt::video_work_done().end_scan_packets - before;
    EXPECT_GE(scanned, 10u) << "the last 2 s are 10 packets";
    EXPECT_EQ(second->last_frame_time(from, INT64_MAX), expected);
    EXPECT_EQ(ffrt::video_work_done().end_scan_packets - before, scanned)
        << "the second source scanned the end again";
    // Another starting point is another scan.
    EXPECT_EQ(second->last_frame_time(from - 10000000, INT64_MAX), expected);
    EXPECT_GT(ffrt::video_work_done().end_scan_packets - before, scanned);
}

// A host opening a file twice: the second wm_open's detector scans no end
// and its reader proves no start again, and its frames are FFmpeg's.
TEST_P(SharedStarts, ASecondOpeningFindsTheVideoWorkDone) {
    const video_case &c = GetParam()();
    ASSERT_FALSE(c.path.empty());
    const reference &r = reference_of(c);
    const ffrt::video_work before = ffrt::video_work_done();
    open_file first(c.path);
    ASSERT_NE(first.handle, nullptr) << first.error;
    const ffrt::video_work opened = ffrt::video_work_done();
    EXPECT_GT(opened.end_scan_packets, before.end_scan_packets);
    open_file second(c.path);
    ASSERT_NE(second.handle, nullptr) << second.error;
    const ffrt::video_work again = ffrt::video_work_done();
    EXPECT_EQ(again.end_scan_packets, opened.end_scan_packets) << "the end was scanned again";
    EXPECT_EQ(again.start_decodes(), opened.start_decodes()) << "a start was proved again";
    std::printf("[ figures  ] the first opening read %llu packets in end scans and decoded %llu "
                "to find starts; the second none\n",
                static_cast<unsigned long long>(opened.end_scan_packets - before.end_scan_packets),
                static_cast<unsigned long long>(opened.start_decodes() - before.start_decodes()));

    const video_info info = get_video_info(second.handle);
    ASSERT_EQ(info.frames, r.shown.size());
    std::vector<uint8_t> frame(static_cast<size_t>(info.width) * info.height * 3);
    for (uint32_t n : {info.frames - 1, info.frames / 3, 0u, info.frames - 40}) {
        ASSERT_EQ(wm_video_seek(second.handle, n), 1);
        ASSERT_EQ(wm_video_read(second.handle, frame.data()), 1);
        EXPECT_EQ(media::md5_hex(frame.data(), frame.size()), r.pictures.sums[r.shown[n]])
            << "frame " << n;
    }
}

TEST_P(SharedStarts, ReadersOnTwoThreadsSeekAtOnce) {
    const video_case &c = GetParam()();
    ASSERT_FALSE(c.path.empty());
    const reference &r = reference_of(c);
    auto one = open_video(c.path, true);
    auto two = open_video(c.path, true);
    ASSERT_TRUE(one && two);
    // Both seek to the same frames in other orders, and to frames of their
    // own, from the same moment on.
    std::vector<int64_t> shared = targets_of(r.shown.size(), 41, 16);
    std::vector<int64_t> first_targets = shared, second_targets = shared;
    std::shuffle(second_targets.begin(), second_targets.end(), std::mt19937(9));
    for (int64_t n : targets_of(r.shown.size(), 42, 8))
        first_targets.push_back(n);
    for (int64_t n : targets_of(r.shown.size(), 43, 8))
        second_targets.push_back(n);
    std::atomic<int> ready{0};
    auto read = [&](ffrt::video_source *source, const std::vector<int64_t> *targets,
                    std::vector<std::string> *got) {
        ready++;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int64_t n : *targets)
            got->push_back(picture_at(*source, n));
    };
    std::vector<std::string> got_one, got_two;
    std::thread a(read, one.get(), &first_targets, &got_one);
    std::thread b(read, two.get(), &second_targets, &got_two);
    a.join();
    b.join();
    ASSERT_EQ(got_one.size(), first_targets.size());
    ASSERT_EQ(got_two.size(), second_targets.size());
    for (size_t i = 0; i < first_targets.size(); i++)
        EXPECT_EQ(got_one[i], r.pictures.sums[r.shown[static_cast<size_t>(first_targets[i])]])
            << "the first thread's frame " << first_targets[i];
    for (size_t i = 0; i < second_targets.size(); i++)
        EXPECT_EQ(got_two[i], r.pictures.sums[r.shown[static_cast<size_t>(second_targets[i])]])
            << "the second thread's frame " << second_targets[i];
}

INSTANTIATE_TEST_SUITE_P(Files, SharedStarts, ::testing::Values(&hour_file, &windows_file),
                         [](const ::testing::TestParamInfo<const video_case &(*)()> &info) {
                             return info.index == 0 ? std::string("AnHourMadeHere")
                                                    : std::string("WindowsFile");
                         });

} // namespace
