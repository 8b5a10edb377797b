/*
 * Makes and tears down the per-file record, and undoes COM once the last counted handle is gone.
 * wm_close notes whether the record held an interface before handle_release frees it, then lowers
 * the shared open_handles count by that note.
 */
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "tessra.h"

wm_handle *handle_allocate() {
    return static_cast<wm_handle *>(heap_alloc_zeroed(sizeof(wm_handle)));
}

int32_t handle_release(wm_handle *handle) {
    int32_t result = 1;
    if (handle->writer) {
        // A failed EndWriting only turns the result to 0; the releases below still go ahead.
        if (handle->write.writing_started && FAILED(handle->writer->EndWriting()))
            result = 0;
        release_interface(handle->writer);
        release_interface(handle->write.profile);
    } else if (handle->reader) {
        heap_free(handle->audio_buffer);
        handle->audio_buffer = nullptr;
        handle->reader->Close(); // a failed close is not the host's concern
        release_interface(handle->reader);
    }
    heap_free(handle);
    return result;
}

int32_t WM_CALL wm_close(wm_handle *handle) {
    if (!handle)
        return 1;
    bool counted = handle->writer || handle->reader;
    int32_t result = handle_release(handle);
    if (counted && open_handles > 0) {
        open_handles--;
        if (open_handles == 0 && com_state == com_owned) {
            CoUninitialize();
            com_state = com_not_ours;
        }
    }
    return result;
}
