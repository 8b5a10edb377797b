// Fuzz target: any file. The input is the file, opened through the FFmpeg
// runtime and read as a host reads: the info calls, frames, seeks to
// chosen indices, audio reads and seeks, the attributes, close. The
// choices are taken from the input read backwards, so that a seed is a
// plain ASF file and its first bytes stay its header.
#include "host_calls.h"
#include "runtime_accounting.h"
#include "scratch_files.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <vector>

// FFmpeg's messages about broken input would cost most of a run.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = scratch_path("input.wmv");
    write_scratch_file(path, data, size);
    std::vector<uint8_t> choices(data, data + size);
    std::reverse(choices.begin(), choices.end());
    fuzz_input in = fuzz_input_of(choices.data(), choices.size());

    runtime_accounting before = runtime_accounting_now();
    const char *error = "sentinel";
    wm_handle *handle = wm_open(path.c_str(), &error);
    host_check_open(handle, error);
    if (!handle) {
        check_runtime_as_before(before, "after a refused open");
        return 0;
    }
    for (int step = 0; step < 24; step++)
        host_read_step(in, handle);
    if (wm_close(handle) != 1)
        host_fault("wm_close of a reader failed");
    check_runtime_as_before(before, "after the close");
    return 0;
}
