// What the FFmpeg runtime has handed out and not yet had back: its COM
// objects, heap blocks, CoTaskMem blocks and BSTRs.
#ifndef TESSRA_FUZZ_RUNTIME_ACCOUNTING_H
#define TESSRA_FUZZ_RUNTIME_ACCOUNTING_H

#include <string>

struct runtime_accounting {
    long objects;
    long heap_blocks;
    long co_task_blocks;
    long bstrs;
};

runtime_accounting runtime_accounting_now();

// Aborts, naming what differs, unless the runtime holds what it held at
// `before` (the library's codec tables stay for the life of the process).
void check_runtime_as_before(const runtime_accounting &before, const std::string &when);

#endif
