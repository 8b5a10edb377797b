/*
 * Wraps malloc and the BSTR functions with one atomic counter for each kind, raised when an
 * allocation succeeds and lowered when a block is freed. Freeing null changes no count.
 */
#include "memory_blocks.h"

#include "wmsdk/bstr.h"

#include <atomic>
#include <cstdlib>

namespace ffrt {
namespace {

std::atomic<long> co_task_blocks{0};
std::atomic<long> bstrs{0};

} // namespace

void *co_task_mem_alloc(size_t size) {
    // malloc(0) may return null, which would look like a failure.
    void *block = std::malloc(size ? size : 1);
    if (block)
        co_task_blocks++;
    return block;
}

void co_task_mem_free(LPVOID block) {
    if (!block)
        return;
    co_task_blocks--;
    std::free(block);
}

BSTR sys_alloc_string(const OLECHAR *text) {
    BSTR result = wmsdk::bstr_alloc(text);
    if (result)
        bstrs++;
    return result;
}

void sys_free_string(BSTR text) {
    if (!text)
        return;
    bstrs--;
    wmsdk::bstr_free(text);
}

long live_co_task_blocks() {
    return co_task_blocks.load();
}

long live_bstrs() {
    return bstrs.load();
}

} // namespace ffrt
