// ffms_bench: the FFMS2 side of bench/run, reporting key=value lines as
// tessra_bench does.
//
//   index FILE all|video               indexing plus source creation
//   video FILE THREADS PIXFMT          FFMS_GetFrame of every frame
//   seek FILE INDICES HASHES THREADS PIXFMT   FFMS_GetFrame per index
//
// Indexing is timed only by the index mode; the other modes index first,
// untimed, as a host that keeps its index would.
#include "bench_util.h"
#include "frame_hash.h"

#include <ffms.h>

#include <cstring>

namespace {

// Passes FFMS2 a text buffer for its error messages. The constructor points info at this object's
// own text, so an error_info is used in place and not copied: a copy's info would still point at
// the first object's buffer. The text starts zeroed, so printing it before any error gives an
// empty string.
struct error_info {
    char text[1024] = {};
    FFMS_ErrorInfo info{};
    error_info() {
        info.Buffer = text;
        info.BufferSize = sizeof text;
    }
};

// Indexes the whole file and gives the caller the index to destroy. A failure ends the process
// through die, so callers never test for null.
FFMS_Index *make_index(const char *path, bool with_audio) {
    error_info error;
    FFMS_Indexer *indexer = FFMS_CreateIndexer(path, &error.info);
    if (indexer == nullptr)
        die("FFMS_CreateIndexer %s: %s", path, error.text);
    // Video tracks are indexed by default; audio only when asked for.
    FFMS_TrackTypeIndexSettings(indexer, FFMS_TYPE_AUDIO, with_audio ? 1 : 0, 0);
    // FFMS_DoIndexing2 destroys the indexer itself, on success and on failure, so it is not
    // released here and must not be used afterwards. FFMS_IEH_ABORT makes an indexing error fail
    // the call, which keeps a partial index from being timed.
    FFMS_Index *index = FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error.info);
    if (index == nullptr)
        die("FFMS_DoIndexing2 %s: %s", path, error.text);
    return index;
}

int first_track(FFMS_Index *index, int type) {
    error_info error;
    int track = FFMS_GetFirstTrackOfType(index, type, &error.info);
    if (track < 0)
        die("no track of type %d: %s", type, error.text);
    return track;
}

// The index must hold a video track, or first_track ends the run. A null pixel_format leaves the
// decoder's own format and skips the decoding of frame 0, which run_index relies on to time
// creation alone.
FFMS_VideoSource *open_video(const char *path, FFMS_Index *index, int threads,
                             const char *pixel_format) {
    error_info error;
    FFMS_VideoSource *video = FFMS_CreateVideoSource(path, first_track(index, FFMS_TYPE_VIDEO),
                                                     index, threads, FFMS_SEEK_NORMAL, &error.info);
    if (video == nullptr)
        die("FFMS_CreateVideoSource %s: %s", path, error.text);
    if (pixel_format != nullptr) {
        // The output size is the decoded size, known once frame 0 is out.
        const FFMS_Frame *first = FFMS_GetFrame(video, 0, &error.info);
        if (first == nullptr)
            die("FFMS_GetFrame 0: %s", error.text);
        // The list of accepted formats ends with -1. With one entry FFMS2 has no choice of output,
        // and an unknown name has to be caught first because its negative value would read as an
        // empty list.
        int formats[2] = {FFMS_GetPixFmt(pixel_format), -1};
        if (formats[0] < 0)
            die("FFMS2 knows no pixel format %s", pixel_format);
        // Asking for the encoded size keeps the picture unscaled, so just the pixel format is
        // converted. The sizes are read from first before the output format changes.
        if (FFMS_SetOutputFormatV2(video, formats, first->EncodedWidth, first->EncodedHeight,
                                   FFMS_RESIZER_BICUBIC, &error.info) != 0)
            die("FFMS_SetOutputFormatV2 %s: %s", pixel_format, error.text);
    }
    return video;
}

// The frame belongs to the video source and holds until its next FFMS_GetFrame, so a caller must
// finish with it before asking for another.
const FFMS_Frame *frame_or_die(FFMS_VideoSource *video, int n) {
    error_info error;
    const FFMS_Frame *frame = FFMS_GetFrame(video, n, &error.info);
    if (frame == nullptr)
        die("FFMS_GetFrame %d: %s", n, error.text);
    return frame;
}

// Hashes the planes row by row without their padding, in the order the
// ffmpeg command packs them (one plane for BGR24; Y, U, V for 4:2:0).
uint64_t hash_of(const FFMS_Frame *frame, bool planar) {
    // The rows are chained into one running hash. It equals the hash of the packed picture when
    // every row but the last is a multiple of 8 bytes: a width of 720 gives rows of 2160 bytes in
    // BGR24, and of 720 and 360 bytes in 4:2:0.
    uint64_t h = FRAME_HASH_SEED;
    const int width = frame->ScaledWidth, height = frame->ScaledHeight;
    if (!planar) {
        for (int y = 0; y < height; ++y)
            h = frame_hash_update(h, frame->Data[0] + size_t(y) * frame->Linesize[0],
                                  size_t(width) * 3);
        return frame_hash_final(h);
    }
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma sizes round up so that an odd edge keeps its samples: a 5x3 picture has a 5x3 Y
        // plane and 3x2 U and V planes.
        const int plane_width = plane == 0 ? width : (width + 1) / 2;
        const int plane_height = plane == 0 ? height : (height + 1) / 2;
        for (int y = 0; y < plane_height; ++y)
            h = frame_hash_update(h, frame->Data[plane] + size_t(y) * frame->Linesize[plane],
                                  size_t(plane_width));
    }
    return frame_hash_final(h);
}

int run_index(const char *path, const char *tracks) {
    const bool with_audio = std::strcmp(tracks, "all") == 0;
    if (!with_audio && std::strcmp(tracks, "video") != 0)
        die("tracks are 'all' or 'video', not '%s'", tracks);
    // Three clock readings split the work. With start at 10.0, indexed at 12.5 and done at 12.7,
    // the report gives 2.5 for the index, 0.2 for the sources and 2.7 in all. Destruction comes
    // after the last reading.
    double start = now_seconds();
    FFMS_Index *index = make_index(path, with_audio);
    double indexed = now_seconds();
    FFMS_VideoSource *video = open_video(path, index, 1, nullptr);
    FFMS_AudioSource *audio = nullptr;
    if (with_audio) {
        error_info error;
        audio = FFMS_CreateAudioSource(path, first_track(index, FFMS_TYPE_AUDIO), index,
                                       FFMS_DELAY_FIRST_VIDEO_TRACK, &error.info);
        if (audio == nullptr)
            die("FFMS_CreateAudioSource %s: %s", path, error.text);
    }
    double done = now_seconds();
    FFMS_DestroyAudioSource(audio);
    FFMS_DestroyVideoSource(video);
    FFMS_DestroyIndex(index);
    report("index_seconds", indexed - start);
    report("source_seconds", done - indexed);
    report("seconds", done - start);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

int run_video(const char *path, int threads, const char *pixel_format) {
    FFMS_Index *index = make_index(path, false);
    FFMS_VideoSource *video = open_video(path, index, threads, pixel_format);
    const int frames = FFMS_GetVideoProperties(video)->NumFrames;
    // The clock starts after indexing, source creation and the decoding of frame 0 in open_video.
    // Conversion to the output format happens inside FFMS_GetFrame, so the loop's time includes
    // it.
    double start = now_seconds();
    for (int n = 0; n < frames; ++n)
        frame_or_die(video, n);
    double seconds = now_seconds() - start;
    FFMS_DestroyVideoSource(video);
    FFMS_DestroyIndex(index);
    report("frames", frames);
    report("seconds", seconds);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

int run_seek(const char *path, const char *indices_path, const char *hashes_path, int threads,
             const char *pixel_format) {
    std::vector<uint32_t> indices = read_indices(indices_path);
    FILE *hashes = open_output(hashes_path);
    // Any name other than bgr24 is hashed as three 4:2:0 planes, so a format with another layout
    // would need its own branch in hash_of.
    const bool planar = std::strcmp(pixel_format, "bgr24") != 0;
    FFMS_Index *index = make_index(path, false);
    FFMS_VideoSource *video = open_video(path, index, threads, pixel_format);
    double timed = 0;
    for (uint32_t n : indices) {
        double start = now_seconds();
        const FFMS_Frame *frame = frame_or_die(video, int(n));
        // The clock stops before hashing and writing, so neither counts. The hash is still taken
        // before the next request replaces the frame.
        timed += now_seconds() - start;
        std::fprintf(hashes, "%u %016llx\n", n, (unsigned long long)hash_of(frame, planar));
    }
    FFMS_DestroyVideoSource(video);
    FFMS_DestroyIndex(index);
    std::fclose(hashes);
    report("seeks", double(indices.size()));
    report("seconds", timed);
    report("maxrss_kb", peak_rss_kb());
    return 0;
}

[[noreturn]] void usage() {
    std::fputs("usage: ffms_bench index FILE all|video\n"
               "       ffms_bench video FILE THREADS bgr24|yuv420p\n"
               "       ffms_bench seek FILE INDICES HASHES THREADS bgr24|yuv420p\n",
               stderr);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3)
        usage();
    // FFMS_Init has to come before the other FFMS2 calls, so it precedes the choice of mode.
    FFMS_Init(0, 0);
    FFMS_SetLogLevel(FFMS_LOG_QUIET);
    const std::string mode = argv[1];
    // Counts the arguments after the mode word: index FILE all gives argc 4 and rest 2. A wrong
    // count falls through to usage, which exits with 2, where die exits with 1.
    const int rest = argc - 2;
    if (mode == "index" && rest == 2)
        return run_index(argv[2], argv[3]);
    if (mode == "video" && rest == 3)
        return run_video(argv[2], int(parse_integer(argv[3], 1, 64)), argv[4]);
    if (mode == "seek" && rest == 5)
        return run_seek(argv[2], argv[3], argv[4], int(parse_integer(argv[5], 1, 64)), argv[6]);
    usage();
}
