// The table the platform layer uses when no runtime of its own is in the
// process. It is reached through a hidden symbol of the library that links
// this runtime in, never by the name other runtimes export, so a runtime
// in the host (the simulated one of the tests) still takes precedence.
#include "module/process.h"

namespace ffrt {
namespace {

// The temporary path and unlink are the platform layer's own (null here).
const wmrt_process table = {
    load_library,       get_proc_address, free_library,     co_initialize,   co_uninitialize,
    co_create_instance, co_task_mem_free, sys_alloc_string, sys_free_string, get_process_heap,
    heap_alloc,         heap_free,        nullptr,          nullptr,
};

} // namespace
} // namespace ffrt

// Hidden by the build: the platform layer of the same library finds it.
extern "C" const wmrt_process *WMRT_BUILTIN_PROCESS_RUNTIME(void) {
    return &ffrt::table;
}
