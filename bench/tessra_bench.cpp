// tessra_bench: the tessra side of bench/run. It uses the library only as a
// host does, through tessra.h and libtessra.so, and reports key=value lines:
// the timed part's seconds, its counts and the process's peak resident size.
//
//   open FILE                          wm_open and wm_close (and the counts)
//   video FILE [HASHES]                every frame in order
//   seek FILE INDICES HASHES           wm_video_seek + wm_video_read per index
//   audio FILE [HASH]                  every sample frame in order (and their hash)
//   write-video RAW W H FPS KBPS LOOPS OUT   BGR24 frames to WMV2
//   write-audio RAW RATE CHANNELS KBPS OUT   16-bit PCM to WMA v2
#include "bench_util.h"
#include "frame_hash.h"

#include <tessra.h>

#include <algorithm>
#include <vector>

namespace {

// Each mode is one run_ function that main picks by name and argument count. The reading modes
// open a handle, check what the library says of the stream, size one buffer from it and reuse that
// buffer for every read. The writing modes create a handle, feed it raw input a frame or chunk at
// a time and count the close as part of the work. Results are printed only after the timed part
// has ended, and a failed library call ends in die, which the code after it relies on not to
// return.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    // The cast to uint8_t comes first so that a negative char is not sign-extended over the bytes
    // above it.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
// The first character lands in the lowest byte, so this is 0x32564D57.
constexpr uint32_t kWmv2 = fourcc('W', 'M', 'V', '2');
constexpr uint32_t kWmaV2 = 0x161;
constexpr int32_t kAudioChunk = 4096; // sample frames per wm_audio_read/write

// The message starts out null so that a failure that sets none can still be printed.
wm_handle *open_or_die(const char *path) {
    const char *error = nullptr;
    wm_handle *handle = wm_open(path, &error);
    if (handle == nullptr)
        die("wm_open %s: %s", path, error != nullptr ? error : "no message");
    return handle;
}

struct video_geometry {
    int32_t width = 0, height = 0, bits_per_pixel = 0;
    uint32_t frame_count = 0;
    double frame_rate = 0;
    // Rows are counted without padding: 64x48 at 24 bits gives 64 * 48 * 3 = 9216 bytes. Each
    // factor is widened before multiplying, so a large picture does not overflow 32 bits.
    size_t frame_bytes() const {
        return size_t(width) * size_t(height) * size_t(bits_per_pixel / 8);
    }
};

// Call this before sizing a buffer. The fields start at zero, so a call that fills in nothing is
// caught by the same test as bad values, and a negative width never reaches the size_t casts in
// frame_bytes.
video_geometry video_geometry_of(wm_handle *handle) {
    video_geometry g;
    wm_video_info(handle, &g.width, &g.height, &g.bits_per_pixel, &g.frame_count, &g.frame_rate);
    if (g.width <= 0 || g.height <= 0 || g.bits_per_pixel <= 0 || g.frame_count == 0)
        die("the file has no readable video stream");
    return g;
}

// Starts from the seed each time, so a frame's hash does not depend on the frames before it,
// unlike the running hash in run_audio.
uint64_t hash_of(const std::vector<unsigned char> &frame) {
    return frame_hash_final(frame_hash_update(FRAME_HASH_SEED, frame.data(), frame.size()));
}

// The counts the open announces are read after it, not timed, so that
// bench/run can hold them against FFmpeg's decode.
int run_open(const char *path) {
    double start = now_seconds();
    wm_handle *handle = open_or_die(path);
    double opened = now_seconds();
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0, sample_frames = 0;
    double rate = 0;
    // Both info calls fall between the opened and counted readings, so their time is in neither
    // figure. A stream for which nothing is filled in is reported with a count of 0.
    wm_video_info(handle, &width, &height, &bits, &frames, &rate);
    wm_wave_format format{};
    wm_audio_info(handle, &format, &sample_frames);
    double counted = now_seconds();
    wm_close(handle);
    report("seconds", opened - start);
    report("frames", frames);
    report("sample_frames", sample_frames);
    report("close_seconds", now_seconds() - counted);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

// Times wm_open and the reads together, as the ffmpeg command's time holds
// its probing too. Hashing, when asked for, is not timed.
int run_video(const char *path, const char *hashes_path) {
    // Opened before the clock starts, so creating the output file is not timed.
    FILE *hashes = hashes_path != nullptr ? open_output(hashes_path) : nullptr;
    double start = now_seconds();
    wm_handle *handle = open_or_die(path);
    double opened = now_seconds();
    video_geometry g = video_geometry_of(handle);
    std::vector<unsigned char> frame(g.frame_bytes());
    double hashing = 0;
    for (uint32_t i = 0; i < g.frame_count; ++i) {
        if (wm_video_read(handle, frame.data()) != 1)
            die("wm_video_read failed at frame %u of %u", i, g.frame_count);
        if (hashes != nullptr) {
            double before = now_seconds();
            std::fprintf(hashes, "%016llx\n", (unsigned long long)hash_of(frame));
            // Covers formatting and writing the line as well as the hash itself.
            hashing += now_seconds() - before;
        }
    }
    // Taken before wm_close, which stays out of the figure. With 10.0 s elapsed and 1.5 s of
    // hashing, 8.5 s is reported.
    double seconds = now_seconds() - start - hashing;
    wm_close(handle);
    if (hashes != nullptr)
        std::fclose(hashes);
    report("frames", g.frame_count);
    report("seconds", seconds);
    report("open_seconds", opened - start);
    report("width", g.width);
    report("height", g.height);
    report("frame_rate", g.frame_rate);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

// Only the seek and the read after it are timed, added up over the indices; opening, hashing and
// closing are left out.
int run_seek(const char *path, const char *indices_path, const char *hashes_path) {
    std::vector<uint32_t> indices = read_indices(indices_path);
    FILE *hashes = open_output(hashes_path);
    wm_handle *handle = open_or_die(path);
    video_geometry g = video_geometry_of(handle);
    std::vector<unsigned char> frame(g.frame_bytes());
    double timed = 0;
    for (uint32_t index : indices) {
        double start = now_seconds();
        if (wm_video_seek(handle, index) != 1)
            die("wm_video_seek to %u failed", index);
        if (wm_video_read(handle, frame.data()) != 1)
            die("wm_video_read after a seek to %u failed", index);
        timed += now_seconds() - start;
        // The index is written beside its hash, so a line can be matched to its frame even when
        // indices repeat or go backwards.
        std::fprintf(hashes, "%u %016llx\n", index, (unsigned long long)hash_of(frame));
    }
    wm_close(handle);
    std::fclose(hashes);
    report("seeks", double(indices.size()));
    report("seconds", timed);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

// Times wm_open and the reads; the hash of every sample frame read, when
// asked for, is written to HASHES and not timed.
int run_audio(const char *path, const char *hash_path) {
    FILE *hash_file = hash_path != nullptr ? open_output(hash_path) : nullptr;
    stream_hash hash;
    stream_hash_start(&hash);
    double hashing = 0;
    double start = now_seconds();
    wm_handle *handle = open_or_die(path);
    wm_wave_format format{};
    uint32_t sample_count = 0;
    wm_audio_info(handle, &format, &sample_count);
    // A zero block size would make the buffer below empty, so it is refused before anything is
    // read.
    if (format.nBlockAlign == 0 || sample_count == 0)
        die("the file has no readable audio stream");
    std::vector<unsigned char> buffer(size_t(kAudioChunk) * format.nBlockAlign);
    uint64_t total = 0;
    while (total < sample_count) {
        // The last request asks only for what is left: 10000 sample frames are read as 4096, 4096
        // and 1808.
        int32_t want = int32_t(std::min<uint64_t>(kAudioChunk, sample_count - total));
        int32_t got = wm_audio_read(handle, buffer.data(), want);
        // A short read is fatal too, so once the loop ends, total equals sample_count.
        if (got != want)
            die("wm_audio_read gave %d of %d sample frames at %llu", got, want,
                (unsigned long long)total);
        total += uint64_t(got);
        if (hash_file != nullptr) {
            double before = now_seconds();
            // Hashes only the bytes just read; after a short last chunk the rest of the buffer
            // still holds older samples.
            stream_hash_update(&hash, buffer.data(), size_t(got) * format.nBlockAlign);
            hashing += now_seconds() - before;
        }
    }
    double seconds = now_seconds() - start - hashing;
    wm_close(handle);
    if (hash_file != nullptr) {
        std::fprintf(hash_file, "%016llx %llu\n", (unsigned long long)stream_hash_final(&hash),
                     (unsigned long long)total);
        std::fclose(hash_file);
    }
    report("sample_frames", double(total));
    report("seconds", seconds);
    report("sample_rate", format.nSamplesPerSec);
    report("channels", format.nChannels);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

// A codec of 0 stands for a stream left out, and its bit depth is then passed as 0 as well.
wm_handle *create_or_die(const char *path, uint32_t video_codec, int32_t width, int32_t height,
                         double frame_rate, uint32_t video_bitrate, uint32_t audio_codec,
                         uint32_t sample_rate, uint32_t channels, uint32_t audio_bitrate) {
    const char *error = nullptr;
    wm_handle *handle = wm_create(path, &error, video_codec, width, height,
                                  video_codec != 0 ? 24 : 0, frame_rate, video_bitrate, audio_codec,
                                  sample_rate, channels, audio_codec != 0 ? 16 : 0, audio_bitrate);
    if (handle == nullptr)
        die("wm_create %s: %s", path, error != nullptr ? error : "no message");
    return handle;
}

// For a writer the close completes the file, so its result is checked here, while the reading
// modes ignore it.
void close_writer_or_die(wm_handle *handle) {
    if (wm_close(handle) != 1)
        die("wm_close could not finish the file");
}

// Reads the raw input as the ffmpeg command does, from the file one frame
// at a time, going round it LOOPS times.
int run_write_video(char **argv) {
    // argv here begins after the mode name, so index 0 is RAW.
    const char *raw_path = argv[0];
    int32_t width = int32_t(parse_integer(argv[1], 1, 16384));
    int32_t height = int32_t(parse_integer(argv[2], 1, 16384));
    double frame_rate = parse_real(argv[3]);
    // Kilobits to bits per second; the upper limit gives 100000000, which fits in 32 bits.
    uint32_t bitrate = uint32_t(parse_integer(argv[4], 1, 100000)) * 1000;
    long long loops = parse_integer(argv[5], 1, 1000);
    const char *out_path = argv[6];

    FILE *raw = std::fopen(raw_path, "rb");
    if (raw == nullptr)
        die("cannot open %s", raw_path);
    std::vector<unsigned char> frame(size_t(width) * size_t(height) * 3);
    double start = now_seconds();
    wm_handle *handle =
        create_or_die(out_path, kWmv2, width, height, frame_rate, bitrate, 0, 0, 0, 0);
    uint64_t frames = 0;
    for (long long loop = 0; loop < loops; ++loop) {
        // Also clears the end-of-file state left by the previous pass.
        std::rewind(raw);
        // An incomplete frame at the end is dropped. With 9216-byte frames, a 20000-byte file
        // gives 2 frames per pass, or 6 over 3 loops.
        while (std::fread(frame.data(), 1, frame.size(), raw) == frame.size()) {
            if (wm_video_write(handle, frame.data()) != 1)
                die("wm_video_write failed at frame %llu", (unsigned long long)frames);
            ++frames;
        }
    }
    // Closed before the clock is read, so finishing the file counts as writing time, as does
    // reading the raw input.
    close_writer_or_die(handle);
    double seconds = now_seconds() - start;
    std::fclose(raw);
    report("frames", double(frames));
    report("seconds", seconds);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

int run_write_audio(char **argv) {
    const char *raw_path = argv[0];
    uint32_t rate = uint32_t(parse_integer(argv[1], 1000, 192000));
    uint32_t channels = uint32_t(parse_integer(argv[2], 1, 2));
    uint32_t bitrate = uint32_t(parse_integer(argv[3], 1, 10000)) * 1000;
    const char *out_path = argv[4];

    FILE *raw = std::fopen(raw_path, "rb");
    if (raw == nullptr)
        die("cannot open %s", raw_path);
    // One 16-bit sample for each channel, so 4 bytes for stereo and a 16384-byte buffer.
    const size_t block = 2 * channels;
    std::vector<unsigned char> buffer(size_t(kAudioChunk) * block);
    double start = now_seconds();
    wm_handle *handle = create_or_die(out_path, 0, 0, 0, 0, 0, kWmaV2, rate, channels, bitrate);
    uint64_t total = 0;
    for (;;) {
        // fread counts whole blocks, so a partial sample frame at the end is not passed on. A
        // shorter last chunk is written as it is.
        size_t got = std::fread(buffer.data(), block, kAudioChunk, raw);
        if (got == 0)
            break;
        if (wm_audio_write(handle, buffer.data(), int32_t(got)) != 1)
            die("wm_audio_write failed at sample frame %llu", (unsigned long long)total);
        total += got;
    }
    close_writer_or_die(handle);
    double seconds = now_seconds() - start;
    std::fclose(raw);
    report("sample_frames", double(total));
    report("seconds", seconds);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

[[noreturn]] void usage() {
    std::fputs("usage: tessra_bench open FILE\n"
               "       tessra_bench video FILE [HASHES]\n"
               "       tessra_bench seek FILE INDICES HASHES\n"
               "       tessra_bench audio FILE [HASH]\n"
               "       tessra_bench write-video RAW WIDTH HEIGHT FPS KBPS LOOPS OUT\n"
               "       tessra_bench write-audio RAW RATE CHANNELS KBPS OUT\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        usage();
    const std::string mode = argv[1];
    // Counts the arguments after the mode name: "video FILE HASHES" gives 2.
    const int rest = argc - 2;
    if (mode == "open" && rest == 1)
        return run_open(argv[2]);
    if (mode == "video" && (rest == 1 || rest == 2))
        return run_video(argv[2], rest == 2 ? argv[3] : nullptr);
    if (mode == "seek" && rest == 3)
        return run_seek(argv[2], argv[3], argv[4]);
    if (mode == "audio" && (rest == 1 || rest == 2))
        return run_audio(argv[2], rest == 2 ? argv[3] : nullptr);
    // The exact count is what lets run_write_video index argv[0] to argv[6] unchecked; the same
    // holds for the five arguments of write-audio.
    if (mode == "write-video" && rest == 7)
        return run_write_video(argv + 2);
    if (mode == "write-audio" && rest == 5)
        return run_write_audio(argv + 2);
    // Reached by an unknown mode and by a known one with the wrong number of arguments.
    usage();
}
