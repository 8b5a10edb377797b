// COM as the library meets it: per-thread initialisation with Windows'
// S_OK / S_FALSE answers, the media detector as the one registered class,
// CoTaskMem blocks and BSTRs.
#include "ffmpeg_log.h"
#include "process.h"

#include "results.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ffrt {
namespace {

// Nested initialisations on this thread; the counters below are atomic because blocks may be freed
// on another thread.
thread_local int com_depth = 0;
std::atomic<long> co_task_blocks{0};
std::atomic<long> bstrs{0};

} // namespace

HRESULT co_initialize(LPVOID reserved) {
    if (reserved)
        return E_INVALIDARG;
    // Only the outermost call gets S_OK; nested ones get S_FALSE and still need their own
    // co_uninitialize.
    return com_depth++ == 0 ? S_OK : S_FALSE;
}

void co_uninitialize() {
    // A surplus call is ignored, so the depth never goes negative.
    if (com_depth > 0)
        com_depth--;
}

bool com_initialized_on_this_thread() {
    return com_depth > 0;
}

HRESULT co_create_instance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                           LPVOID *object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!com_initialized_on_this_thread())
        return wmrt::CO_E_NOTINITIALIZED;
    if (clsid != CLSID_MediaDet || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return wmrt::CLASS_E_NOAGGREGATION;
    quiet_ffmpeg_log();
    IMediaDet *detector = make_detector();
    if (!detector)
        return E_OUTOFMEMORY;
    // QueryInterface takes the caller's reference, and Release drops the one from creation; if the
    // interface is refused, no reference is left here.
    HRESULT result = detector->QueryInterface(iid, object);
    detector->Release();
    return result;
}

void *co_task_mem_alloc(size_t size) {
    // malloc(0) may return null, which a caller would take for lack of memory.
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
    if (!text)
        return nullptr;
    size_t units = 0;
    while (text[units])
        units++;
    // Keeps the whole block, prefix and terminator included, within 32 bits, so the byte length
    // fits its prefix.
    if (units > (UINT32_MAX - sizeof(uint32_t)) / 2 - 1)
        return nullptr;
    // A BSTR is preceded by its length in bytes.
    auto *block = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) + (units + 1) * 2));
    if (!block)
        return nullptr;
    // The terminator is not counted: three characters store 6.
    block[0] = static_cast<uint32_t>(units * 2);
    BSTR result = reinterpret_cast<BSTR>(block + 1);
    std::memcpy(result, text, (units + 1) * 2);
    bstrs++;
    return result;
}

void sys_free_string(BSTR text) {
    if (!text)
        return;
    bstrs--;
    // The allocation starts at the prefix, four bytes before the text, so that address must go to
    // free.
    std::free(reinterpret_cast<uint32_t *>(text) - 1);
}

// Blocks allocated and not yet freed, over all threads.
long live_co_task_blocks() {
    return co_task_blocks.load();
}

long live_bstrs() {
    return bstrs.load();
}

} // namespace ffrt
