// Fuzz target: whatever the runtime answers. The input scripts the
// simulated runtime (its files, streams, media types, timelines, detector
// answers, codec catalogue and failing calls), then drives the library as
// a host would. Afterwards nothing the runtime handed out may be alive and
// the runtime must have seen no misuse.
#include "host_calls.h"
#include "lifecycle/attach.h"
#include "lifecycle/module_state.h"
#include "sim.h"
#include "sim_script.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The library loaded anew, as the loader would: attach, and where the
// attach fails the detach at once.
void load_library() {
    if (!DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr))
        DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}

// Unloading: the detach, then the module state as a new process has it
// (the codec tables kept for the life of the process are freed), so that
// every block left in the sim is a leak.
void unload_library() {
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
    module_state_reset();
}

void check_runtime_clean() {
    std::string leaks = sim::leaks();
    const std::vector<std::string> &errors = sim::errors();
    if (leaks.empty() && errors.empty())
        return;
    std::fprintf(stderr, "runtime not clean after the run\n%s", leaks.c_str());
    for (const std::string &e : errors)
        std::fprintf(stderr, "runtime error: %s\n", e.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_input in = fuzz_input_of(data, size);
    sim::reset();
    sim::install_default_codecs();
    std::vector<std::string> names = script_runtime(in);
    sim::clear_log();
    script_failures(in);
    load_library();
    host_drive(in, names, true, 48);
    unload_library();
    check_runtime_clean();
    return 0;
}
