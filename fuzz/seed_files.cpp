// Reads every seed file of a directory whole through libtessra.so. Each
// gives a handle that reads to its end, or a message. Those FFmpeg made
// ("ffmpeg_...") must open; GStreamer's may be refused where FFmpeg's
// demuxer cannot read their packets. Those whose video clock starts after
// the end of their audio ("..._video_after_audio...") must still deliver
// their audio. Every frame of a file's video is FFmpeg's picture of it
// (the ffmpeg command's decode, one picture per frame).
#include "host_calls.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The ffmpeg command's decode of the file's video stream (each seed has
// one) as packed top-down BGR24 pictures of `bytes` each.
std::vector<std::vector<unsigned char>> ffmpeg_pictures(const std::string &path, size_t bytes) {
    std::vector<std::vector<unsigned char>> pictures;
    std::string command = "ffmpeg -nostdin -v quiet -i '" + path +
                          "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr24 -";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return pictures;
    std::vector<unsigned char> picture(bytes);
    while (bytes && std::fread(picture.data(), 1, bytes, pipe) == bytes)
        pictures.push_back(picture);
    pclose(pipe);
    return pictures;
}

// The first frame of a sequential read from the start that is not FFmpeg's
// picture of its index, or -1 when all `count` are.
long first_wrong_frame(wm_handle *handle, const std::string &path, int32_t width, int32_t height,
                       uint32_t count) {
    size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    std::vector<std::vector<unsigned char>> pictures = ffmpeg_pictures(path, bytes);
    if (pictures.size() != count || !wm_video_seek(handle, 0))
        return 0;
    std::vector<unsigned char> frame(bytes);
    for (uint32_t i = 0; i < count; i++)
        if (wm_video_read(handle, frame.data()) != 1 || frame != pictures[i])
            return static_cast<long>(i);
    return -1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_files DIRECTORY\n");
        return 2;
    }
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int passed = 0, failed = 0;
    for (const auto &file : files) {
        std::string name = file.filename().string();
        const char *error = "sentinel";
        wm_handle *handle = wm_open(file.c_str(), &error);
        host_check_open(handle, error);
        if (!handle) {
            bool must_open = name.rfind("ffmpeg_", 0) == 0;
            std::printf("%s %s: %s\n", must_open ? "FAIL" : "ok  ", name.c_str(),
                        error ? error : "(no message)");
            (must_open ? failed : passed)++;
            continue;
        }
        int32_t width, height, bits;
        uint32_t frame_count, sample_count;
        double rate;
        wm_wave_format format;
        wm_video_info(handle, &width, &height, &bits, &frame_count, &rate);
        wm_audio_info(handle, &format, &sample_count);
        read_totals totals = host_read_to_end(handle);
        long wrong = frame_count && bits == 24
                         ? first_wrong_frame(handle, file.string(), width, height, frame_count)
                         : -1;
        wm_close(handle);
        bool audio_expected = name.find("video_after_audio") != std::string::npos;
        bool ok = (!audio_expected || totals.samples > 0) && wrong < 0;
        if (wrong >= 0)
            std::printf("FAIL %s: frame %ld is not FFmpeg's\n", name.c_str(), wrong);
        std::printf("%s %s: %dx%d %u frames at %.3f fps (%u read), %u Hz x %u: %u sample frames "
                    "(%llu read)\n",
                    ok ? "ok  " : "FAIL", name.c_str(), width, height, frame_count, rate,
                    totals.frames, format.nSamplesPerSec, format.nChannels, sample_count,
                    static_cast<unsigned long long>(totals.samples));
        (ok ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed || !passed ? 1 : 0;
}
