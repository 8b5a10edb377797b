// The audio index from the file's own packet walk equals the index from
// the packets libavformat's demuxer hands out, entry for entry: on every
// WMA stream of the Windows-made files and other projects' test data, and
// on files made at test time up to an hour long. A file the walk cannot
// read as the demuxer does (cut inside its last packet, its Data Object's
// size wrong) is indexed through the demuxer.
#include "media_tools.h"
#include "read/audio_source.h"
#include "windows_files.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

std::vector<int> wma_streams_of(const std::string &path) {
    return media::asf_streams_of(path, {AV_CODEC_ID_WMAV1, AV_CODEC_ID_WMAV2, AV_CODEC_ID_WMAPRO});
}

// The first entry in which the two indexes differ, or empty.
std::string difference(const ffrt::audio_index &a, const ffrt::audio_index &b) {
    if (a.packets.size() != b.packets.size())
        return std::to_string(a.packets.size()) + " packets against " +
               std::to_string(b.packets.size());
    for (size_t i = 0; i < a.packets.size(); i++) {
        const ffrt::audio_packet &p = a.packets[i], &q = b.packets[i];
        if (p.pts != q.pts || p.size != q.size || p.expected != q.expected ||
            p.deviation != q.deviation || p.placing != q.placing)
            return "packet " + std::to_string(i) + ": pts " + std::to_string(p.pts) + " size " +
                   std::to_string(p.size) + " place " + std::to_string(p.expected) +
                   " against pts " + std::to_string(q.pts) + " size " + std::to_string(q.size) +
                   " place " + std::to_string(q.expected);
    }
    if (a.end != b.end || a.origin != b.origin || a.first_pts != b.first_pts ||
        a.first_frame != b.first_frame)
        return "end " + std::to_string(a.end) + " against " + std::to_string(b.end) +
               ", first frame " + std::to_string(a.first_frame) + " against " +
               std::to_string(b.first_frame);
    if (a.from_packets != b.from_packets)
        return "one index made by decoding";
    return {};
}

struct checked {
    int streams = 0; // indexed both ways
    int walked = 0;  // of them, by the walk
};

// Indexes every WMA stream of the files from the walk and through the
// demuxer, with the clock at the stream's start and at a video origin of 0.
checked check_files(const std::vector<std::string> &paths) {
    checked c;
    for (const std::string &path : paths) {
        for (int stream : wma_streams_of(path)) {
            bool walked = false;
            for (int64_t origin : {int64_t(-1), int64_t(0)}) {
                SCOPED_TRACE(path + " stream " + std::to_string(stream) + " origin " +
                             std::to_string(origin));
                std::shared_ptr<const ffrt::audio_index> from_walk, demuxed;
                int made = ffrt::index_audio_stream(path, stream, origin,
                                                    ffrt::audio_indexing::from_packets, from_walk);
                int made_too = ffrt::index_audio_stream(
                    path, stream, origin, ffrt::audio_indexing::from_demuxed_packets, demuxed);
                EXPECT_EQ(made, made_too);
                if (made < 0 || made_too < 0)
                    continue;
                EXPECT_FALSE(demuxed->walked);
                walked = from_walk->walked;
                EXPECT_EQ(difference(*from_walk, *demuxed), "");
            }
            c.streams++;
            c.walked += walked ? 1 : 0;
        }
    }
    return c;
}

TEST(AudioIndexWalk, EveryWindowsMadeWmaStreamIndexesAsThroughTheDemuxer) {
    checked c = check_files(media_files_in(windows_media_dir()));
    EXPECT_GE(c.streams, 5);
    EXPECT_GE(c.walked, 1);
    std::cout << c.walked << " of " << c.streams << " streams walked\n";
}

TEST(AudioIndexWalk, EveryWmaStreamOfOtherProjectsIndexesAsThroughTheDemuxer) {
    std::vector<std::string> paths = media_files_in(github_media_dir());
    if (paths.empty())
        GTEST_SKIP() << "no " << github_media_dir();
    checked c = check_files(paths);
    EXPECT_GE(c.streams, 5);
    EXPECT_GE(c.walked, 1);
    std::cout << c.walked << " of " << c.streams << " streams walked\n";
}

media::file_recipe recipe_of(const char *codec, int rate, int channels, int bit_rate, bool video,
                             double seconds) {
    media::file_recipe recipe;
    recipe.audio = media::audio_recipe{codec, rate, channels, bit_rate};
    if (video)
        recipe.video = media::video_recipe{"wmv2", 32, 32, "2", 12, 20000};
    recipe.seconds = seconds;
    return recipe;
}

// FFmpeg's muxer lays files out plainly: every one is walked, the hour's
// too, on threads and on one.
TEST(AudioIndexWalk, MadeFilesAreWalkedAndIndexAsThroughTheDemuxer) {
    struct made {
        const char *name, *codec;
        int rate, channels, bit_rate;
        bool video;
        double seconds;
    };
    const made cases[] = {
        {"walk_wmav2_44k.wmv", "wmav2", 44100, 2, 128000, true, 7},
        {"walk_wmav1_11k.wma", "wmav1", 11025, 1, 24000, false, 7},
        {"walk_wmav2_8k_minutes.wmv", "wmav2", 8000, 1, 24000, true, 300},
        {"walk_wmav2_8k_hour.wmv", "wmav2", 8000, 1, 24000, true, 3600},
    };
    std::vector<std::string> paths;
    for (const made &c : cases) {
        std::string path = media::scratch_path(c.name);
        ASSERT_TRUE(media::make_asf(
            path, recipe_of(c.codec, c.rate, c.channels, c.bit_rate, c.video, c.seconds)));
        paths.push_back(path);
    }
    checked c = check_files(paths);
    EXPECT_EQ(c.streams, 4);
    EXPECT_EQ(c.walked, 4);
    // The hour read ahead on threads above; on the caller's thread alone
    // the same.
    setenv("TESSRA_THREADS", "1", 1);
    checked one = check_files({paths.back()});
    unsetenv("TESSRA_THREADS");
    EXPECT_EQ(one.walked, 1);
}

std::vector<char> bytes_of(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string &path, const std::vector<char> &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Where the walk would have to guess at what the demuxer does, the index
// comes through the demuxer: a file cut inside its last packet, and one
// whose Data Object declares a size other than its packets'.
TEST(AudioIndexWalk, FilesTheWalkCannotReproduceAreIndexedThroughTheDemuxer) {
    const std::string clean = media::scratch_path("walk_clean.wma");
    ASSERT_TRUE(media::make_asf(clean, recipe_of("wmav2", 22050, 1, 32000, false, 5)));
    std::vector<char> bytes = bytes_of(clean);
    ASSERT_GT(bytes.size(), 4000u);

    std::vector<char> cut(bytes.begin(), bytes.end() - 100);
    const std::string cut_path = media::scratch_path("walk_cut.wma");
    write_bytes(cut_path, cut);

    // The Data Object's size: 8 bytes after its GUID, which follows the
    // header (whose size stands at byte 16).
    uint64_t header_size = 0;
    for (int i = 7; i >= 0; i--)
        header_size = header_size << 8 | static_cast<uint8_t>(bytes[16 + i]);
    ASSERT_LT(header_size + 24, bytes.size());
    std::vector<char> resized = bytes;
    resized[header_size + 16] = static_cast<char>(resized[header_size + 16] + 1);
    const std::string resized_path = media::scratch_path("walk_resized.wma");
    write_bytes(resized_path, resized);

    checked whole = check_files({clean});
    EXPECT_EQ(whole.walked, 1);
    for (const std::string &path : {cut_path, resized_path}) {
        SCOPED_TRACE(path);
        checked c = check_files({path});
        EXPECT_EQ(c.streams, 1);
        EXPECT_EQ(c.walked, 0);
    }
}

} // namespace
