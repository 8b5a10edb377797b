/*
 * Defines the shared state with its starting values; the reset repeats them, freeing both codec
 * tables before it clears the pointers to them.
 */
#include "lifecycle/module_state.h"

int32_t com_state = com_not_ours;
int32_t open_handles = 0;
platform_binding_state platform_binding = {};
codec_table video_codecs = {};
codec_table audio_codecs = {};
int32_t library_attached = 0;

void module_state_reset() {
    com_state = com_not_ours;
    open_handles = 0;
    platform_binding = {};
    heap_free(video_codecs.entries);
    heap_free(audio_codecs.entries);
    video_codecs = {};
    audio_codecs = {};
    library_attached = 0;
}
