// The truncation sweep: each file named is cut at every length from 0 to
// its full size (in steps that keep the run short, the last cut whole),
// and each cut is opened through libtessra.so and read to the end. A cut
// must give a message or a clean end, never a crash or a hang.
#include "host_calls.h"
#include "scratch_files.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// About this many cuts per file.
constexpr size_t cuts_per_file = 600;

bool sweep(const std::string &name) {
    std::ifstream file(name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty()) {
        std::printf("FAIL %s: cannot be read\n", name.c_str());
        return false;
    }
    const std::string path = scratch_path("cut.wmv");
    size_t step = bytes.size() / cuts_per_file + 1;
    std::map<std::string, int> outcomes;
    int opened = 0;
    for (size_t length = 0;; length += step) {
        if (length > bytes.size())
            length = bytes.size();
        write_scratch_file(path, bytes.data(), length);
        const char *error = "sentinel";
        wm_handle *handle = wm_open(path.c_str(), &error);
        host_check_open(handle, error);
        if (handle) {
            opened++;
            host_read_to_end(handle);
            if (wm_close(handle) != 1)
                host_fault("wm_close of a reader failed");
        } else {
            outcomes[error ? error : "(no message)"]++;
        }
        if (length == bytes.size())
            break;
    }
    std::printf("%s: %zu bytes, cut every %zu: %d cuts opened and read to the end", name.c_str(),
                bytes.size(), step, opened);
    for (const auto &outcome : outcomes)
        std::printf(", %d \"%s\"", outcome.second, outcome.first.c_str());
    std::printf("\n");
    // The whole file is a good one: it must be among those opened.
    return opened > 0;
}

} // namespace

int main(int argc, char **argv) {
    int passed = 0, failed = 0;
    for (int i = 1; i < argc; i++)
        (sweep(argv[i]) ? passed : failed)++;
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed || !passed ? 1 : 0;
}
