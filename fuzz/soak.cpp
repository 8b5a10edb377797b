// The soak: one host process that opens, reads and closes a small file
// 100,000 times, then creates, writes and closes a file 10,000 times,
// printing its resident memory and open file descriptors as it goes. Both
// must stay flat; the program says so at the end (exit status 1 when a
// figure grew).
//   soak FILE [READ_CYCLES [WRITE_CYCLES]]
#include "host_calls.h"
#include "scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

// Reads the second field of statm, the resident page count; the first field is scanned only to get
// past it. Pages become KiB through the page size: with 4096-byte pages, 2500 resident pages give
// 10000 KiB. A file that cannot be opened or parsed gives -1.
long resident_kib() {
    long pages = 0, resident = 0;
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long open_descriptors() {
    long count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        count++;
    }
    // Walking /proc/self/fd holds a descriptor of its own, which is listed too: with only the
    // three standard streams open the loop counts 4 and the result is 3.
    return count - 1; // the directory's own
}

struct checkpoint {
    long cycle;
    long resident;
    long descriptors;
};

checkpoint report(const char *phase, long cycle) {
    checkpoint c = {cycle, resident_kib(), open_descriptors()};
    std::printf("%-6s cycle %7ld: resident %7ld KiB, %ld open descriptors\n", phase, cycle,
                c.resident, c.descriptors);
    // Flushed at once, so that progress shows when the output goes to a pipe or a log, and the
    // lines printed so far survive a crash.
    std::fflush(stdout);
    return c;
}

// Flat: the same descriptors from the first checkpoint after warming up
// to the last, and resident memory within 2 MiB of it.
bool flat(const char *phase, const std::vector<checkpoint> &points) {
    // The point at cycle 0 comes before one-time set-up and would make that look like growth, so
    // the second point is the base. Two different points are compared only from 20000 reads or
    // 2000 writes on; a shorter run compares a point with itself. The vector must not be empty,
    // which both callers ensure by starting it with a cycle 0 report.
    const checkpoint &first = points.size() > 1 ? points[1] : points.front();
    const checkpoint &last = points.back();
    // Descriptors must match exactly, so a fall fails as well. Memory may shrink freely, and
    // growth of 2047 KiB passes while 2048 does not.
    bool ok = last.descriptors == first.descriptors && last.resident - first.resident < 2048;
    std::printf("%s: resident %ld -> %ld KiB, descriptors %ld -> %ld from cycle %ld to %ld: %s\n",
                phase, first.resident, last.resident, first.descriptors, last.descriptors,
                first.cycle, last.cycle, ok ? "flat" : "GREW");
    return ok;
}

bool soak_reading(const char *file, long cycles) {
    std::vector<checkpoint> points = {report("read", 0)};
    std::vector<uint8_t> frame;
    for (long cycle = 1; cycle <= cycles; cycle++) {
        const char *error = nullptr;
        wm_handle *handle = wm_open(file, &error);
        if (!handle) {
            std::printf("wm_open failed at cycle %ld: %s\n", cycle, error ? error : "(null)");
            return false;
        }
        int32_t width, height, bits;
        uint32_t frames;
        double rate;
        wm_video_info(handle, &width, &height, &bits, &frames, &rate);
        // A negative height counts by its magnitude, and bits are rounded up to whole bytes: 320 x
        // -240 at 24 bits needs 320 * 240 * 3 = 230400 bytes. The vector outlives the cycle, so an
        // unchanged size allocates nothing new.
        frame.resize(static_cast<size_t>(width) * (height < 0 ? -height : height) *
                     ((bits + 7) / 8));
        if (wm_video_read(handle, frame.data()) != 1) {
            std::printf("wm_video_read failed at cycle %ld\n", cycle);
            return false;
        }
        wm_close(handle);
        if (cycle % 10000 == 0)
            points.push_back(report("read", cycle));
    }
    return flat("reading", points);
}

bool soak_writing(long cycles) {
    const std::string path = scratch_path("soak.wmv");
    // The lists must be built before the identifiers are asked for, and before the first
    // checkpoint, so that their memory is not taken for growth.
    if (wm_codecs_video_init() < 1 || wm_codecs_audio_init() < 1) {
        std::printf("no codecs to write with\n");
        return false;
    }
    uint32_t video_codec = wm_codecs_video_get_codec_id(0);
    uint32_t audio_codec = wm_codecs_audio_get_codec_id(0);
    // Both buffers follow the wm_create arguments below and must change with them: 32 x 24 pixels
    // of 3 bytes are 2304 bytes, and 1024 sample frames of two 16-bit channels are 4096.
    std::vector<uint8_t> frame(32 * 24 * 3, 0x40);
    std::vector<uint8_t> pcm(1024 * 4, 0);
    std::vector<checkpoint> points = {report("write", 0)};
    for (long cycle = 1; cycle <= cycles; cycle++) {
        const char *error = nullptr;
        wm_handle *handle = wm_create(path.c_str(), &error, video_codec, 32, 24, 24, 25.0, 0,
                                      audio_codec, 44100, 2, 16, 0);
        if (!handle) {
            std::printf("wm_create failed at cycle %ld: %s\n", cycle, error ? error : "(null)");
            return false;
        }
        wm_set_title(handle, "soak");
        bool written = wm_video_write(handle, frame.data()) == 1 &&
                       wm_audio_write(handle, pcm.data(), 1024) == 1;
        // wm_close stands first in the condition, so the handle is closed even when a write was
        // refused.
        if (wm_close(handle) != 1 || !written) {
            std::printf("writing failed at cycle %ld\n", cycle);
            return false;
        }
        // Each cycle has to create its file anew, not replace the last one.
        unlink(path.c_str());
        if (cycle % 1000 == 0)
            points.push_back(report("write", cycle));
    }
    return flat("writing", points);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: soak FILE [READ_CYCLES [WRITE_CYCLES]]\n");
        return 2;
    }
    long read_cycles = argc > 2 ? std::atol(argv[2]) : 100000;
    long write_cycles = argc > 3 ? std::atol(argv[3]) : 10000;
    bool ok = soak_reading(argv[1], read_cycles);
    // soak_writing stands left of the &&, so it runs even after reading has failed.
    ok = soak_writing(write_cycles) && ok;
    return ok ? 0 : 1;
}
