// The blocks this runtime hands to the library and the library frees
// through the process table: CoTaskMem blocks (the detector's format
// blocks) and BSTRs, each counted while alive so that tests can see every
// block given back.
#ifndef TESSRA_FFMPEG_MEMORY_BLOCKS_H
#define TESSRA_FFMPEG_MEMORY_BLOCKS_H

#include "wmsdk/wmsdk.h"

#include <cstddef>

namespace ffrt {

void *co_task_mem_alloc(size_t size);
void co_task_mem_free(LPVOID block);
BSTR sys_alloc_string(const OLECHAR *text);
void sys_free_string(BSTR text);

// Blocks of each kind handed out and not yet freed, for tests.
long live_co_task_blocks();
long live_bstrs();

} // namespace ffrt

#endif
