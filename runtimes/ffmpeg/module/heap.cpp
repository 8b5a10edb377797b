// The process heap: the C heap, behind the one heap handle Windows gives.
#include "module/process.h"

#include <atomic>
#include <cstdlib>

namespace ffrt {
namespace {

char the_heap;
std::atomic<long> blocks{0};

} // namespace

HANDLE get_process_heap() {
    return &the_heap;
}

LPVOID heap_alloc(HANDLE heap, DWORD flags, SIZE_T size) {
    if (heap != &the_heap)
        return nullptr;
    if (size == 0)
        size = 1;
    void *block = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
    if (block)
        blocks++;
    return block;
}

BOOL heap_free(HANDLE heap, DWORD flags, LPVOID block) {
    (void)flags;
    if (heap != &the_heap)
        return FALSE;
    if (block) {
        blocks--;
        std::free(block);
    }
    return TRUE;
}

long live_heap_blocks() {
    return blocks.load();
}

} // namespace ffrt
