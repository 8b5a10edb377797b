// A host of its own for the trace's tests: the library and the FFmpeg
// runtime linked in, attached as the loader attaches libtessra.so, so that
// TESSRA_TRACE is read from the environment it is started with. It reads a
// file (or writes one and reads it back) through tessra.h and prints on
// its standard output a hash of every frame and of the whole sound, and
// what the runtime still holds at the end; the trace goes to its standard
// error.
//
//   trace_host read FILE
//   trace_host write FILE     (also lists the codec catalogues)
#include "memory_blocks.h"
#include "module/process.h"
#include "object.h"
#include "platform/platform.h"
#include "tessra.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

namespace {

uint64_t fnv1a(const uint8_t *bytes, size_t size, uint64_t hash = 1469598103934665603ull) {
    for (size_t i = 0; i < size; i++)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Every frame, frame 3 again after a seek, and the whole sound, hashed.
bool read_file(const char *path) {
    const char *error = nullptr;
    wm_handle *h = wm_open(path, &error);
    if (!h) {
        std::printf("open failed: %s\n", error ? error : "(no message)");
        return true; // a refusal is an answer too
    }
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    wm_video_info(h, &width, &height, &bits, &frames, &rate);
    std::printf("video %dx%d %u frames\n", width, height, frames);
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * (bits / 8));
    for (uint32_t i = 0; i < frames && !frame.empty(); i++) {
        if (wm_video_read(h, frame.data()) != 1)
            break;
        std::printf("frame %u %016llx\n", i,
                    static_cast<unsigned long long>(fnv1a(frame.data(), frame.size())));
    }
    if (frames > 3 && wm_video_seek(h, 3) == 1 && wm_video_read(h, frame.data()) == 1)
        std::printf("frame 3 again %016llx\n",
                    static_cast<unsigned long long>(fnv1a(frame.data(), frame.size())));
    wm_wave_format format = {};
    uint32_t samples = 0;
    wm_audio_info(h, &format, &samples);
    // The reader is shared: the video's seek left it past the sound's start.
    if (samples > 0 && format.nBlockAlign > 0 && wm_audio_seek(h, 0) == 1) {
        std::vector<uint8_t> sound(static_cast<size_t>(samples) * format.nBlockAlign);
        int32_t got = wm_audio_read(h, sound.data(), static_cast<int32_t>(samples));
        std::printf("audio %u sample frames, read %d, %016llx\n", samples, got,
                    static_cast<unsigned long long>(fnv1a(sound.data(), sound.size())));
    }
    char title[256] = {};
    wm_get_title(h, title);
    std::printf("title \"%s\"\n", title);
    return wm_close(h) == 1;
}

// Two seconds of moving pictures and a tone, written with a title.
bool write_file(const char *path) {
    int32_t video_codecs = wm_codecs_video_init();
    std::printf("video codecs %d, audio codecs %d\n", video_codecs, wm_codecs_audio_init());
    const char *error = nullptr;
    const int width = 32, height = 24, rate = 10, sample_rate = 22050;
    wm_handle *h = wm_create(path, &error, 0x32564D57 /* WMV2 */, width, height, 24, rate, 100000,
                             0x0161 /* WMA v2 */, sample_rate, 1, 16, 32000);
    if (!h) {
        std::printf("create failed: %s\n", error ? error : "(no message)");
        return false;
    }
    wm_set_title(h, "Traced");
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
    std::vector<int16_t> tone(sample_rate / rate);
    for (int i = 0; i < 2 * rate; i++) {
        for (size_t b = 0; b < frame.size(); b++)
            frame[b] = static_cast<uint8_t>(b * 7 + i * 13);
        for (size_t s = 0; s < tone.size(); s++)
            tone[s] = static_cast<int16_t>(((s + i * tone.size()) % 50) * 400 - 10000);
        if (wm_video_write(h, frame.data()) != 1 ||
            wm_audio_write(h, tone.data(), static_cast<int32_t>(tone.size())) != 1) {
            wm_close(h);
            return false;
        }
    }
    return wm_close(h) == 1 && read_file(path);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3 || (std::strcmp(argv[1], "read") != 0 && std::strcmp(argv[1], "write") != 0)) {
        std::fprintf(stderr, "usage: trace_host read|write FILE\n");
        return 2;
    }
    if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr))
        return 3;
    bool done = std::strcmp(argv[1], "read") == 0 ? read_file(argv[2]) : write_file(argv[2]);
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    std::printf("held objects %ld, heap blocks %ld, CoTaskMem blocks %ld, BSTRs %ld\n",
                ffrt::live_objects(), ffrt::live_heap_blocks(), ffrt::live_co_task_blocks(),
                ffrt::live_bstrs());
    return done ? 0 : 1;
}
