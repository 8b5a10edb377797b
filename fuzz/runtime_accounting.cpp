/*
 * Takes snapshots of the four counts the runtime keeps of what it has handed out. A caller takes
 * one before its work and passes it back afterwards, when a second is compared with it.
 */
#include "runtime_accounting.h"

#include "host_calls.h"
#include "module/process.h"
#include "object.h"

runtime_accounting runtime_accounting_now() {
    return {ffrt::live_objects(), ffrt::live_heap_blocks(), ffrt::live_co_task_blocks(),
            ffrt::live_bstrs()};
}

void check_runtime_as_before(const runtime_accounting &before, const std::string &when) {
    runtime_accounting now = runtime_accounting_now();
    // Equal counts give an empty string, so `changes` stays empty when all four agree; 3 then 5
    // gives " objects 3 -> 5".
    auto line = [](const char *what, long then, long now) {
        return then == now ? std::string()
                           : std::string(" ") + what + " " + std::to_string(then) + " -> " +
                                 std::to_string(now);
    };
    std::string changes = line("objects", before.objects, now.objects) +
                          line("heap blocks", before.heap_blocks, now.heap_blocks) +
                          line("CoTaskMem blocks", before.co_task_blocks, now.co_task_blocks) +
                          line("BSTRs", before.bstrs, now.bstrs);
    if (!changes.empty())
        host_fault("the runtime holds more " + when + ":" + changes);
}
