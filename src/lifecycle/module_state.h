// The library's whole module state, one instance per process. It is plain
// memory: calls are expected one at a time, on the thread that set up COM.
#ifndef TESSRA_LIFECYCLE_MODULE_STATE_H
#define TESSRA_LIFECYCLE_MODULE_STATE_H

#include "platform/platform.h"

#include <cstdint>

// com_state: who initialised COM on this thread.
enum {
    com_owned = 0,    // our CoInitialize gave S_OK; undone with the last handle
    com_not_ours = 1, // not initialised by us (or undone again)
    com_external = 2, // CoInitialize gave S_FALSE; never undone
};

struct platform_binding_state {
    HMODULE module;
    WMCreateSyncReader_fn create_sync_reader;
    WMCreateIndexer_fn create_indexer;
    WMCreateWriter_fn create_writer;
    WMCreateProfileManager_fn create_profile_manager;
};

struct codec_entry {
    char name[256];
    uint32_t codec_id;
    uint32_t bpp;
};

struct codec_table {
    codec_entry *entries; // null until built; never freed once built
    int32_t count;
};

extern int32_t com_state;
extern int32_t open_handles;
extern platform_binding_state platform_binding;
extern codec_table video_codecs;
extern codec_table audio_codecs;

// 1 while a successful attach is in force. Where the loader cannot refuse
// the library (a shared object), the exports test it so that they never
// touch a runtime that failed to bind.
extern int32_t library_attached;

// Brings the module state back to how the loader leaves it (codec tables
// included), for a host or test harness that runs the library anew in one
// process. No platform call is made.
void module_state_reset();

#endif
