#include "lifecycle/com.h"
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "read/open_steps.h"
#include "tessra.h"

namespace {

// Reads "Duration" (into both stream lengths) and "Seekable"; null, or the
// message when either is unreadable or the file cannot be seeked.
const char *read_header_attributes(wm_handle *handle) {
    const char *message = "Could not get info from file";
    IWMHeaderInfo *header = nullptr;
    if (FAILED(handle->reader->QueryInterface(IID_IWMHeaderInfo,
                                              reinterpret_cast<void **>(&header))) ||
        !header)
        return message;
    WORD stream = 0; // file level
    WMT_ATTR_DATATYPE type = WMT_TYPE_QWORD;
    QWORD duration = 0;
    WORD length = sizeof duration;
    if (FAILED(header->GetAttributeByName(&stream, WTEXT("Duration"), &type,
                                          reinterpret_cast<BYTE *>(&duration), &length))) {
        header->Release();
        return message;
    }
    handle->video.video_duration = static_cast<double>(duration) * 100.0 / 1e9;
    handle->audio.audio_duration = handle->video.video_duration;
    stream = 0;
    length = sizeof handle->seekable;
    HRESULT hr = header->GetAttributeByName(&stream, WTEXT("Seekable"), &type,
                                            reinterpret_cast<BYTE *>(&handle->seekable), &length);
    header->Release();
    if (FAILED(hr) || handle->seekable == 0)
        return message;
    return nullptr;
}

// Visits every stream of the file's profile, whatever earlier ones gave.
const char *visit_profile(wm_handle *handle) {
    IWMProfile *profile = nullptr;
    if (FAILED(
            handle->reader->QueryInterface(IID_IWMProfile, reinterpret_cast<void **>(&profile))) ||
        !profile)
        return "Could not QI for IWMProfile";
    DWORD count = 0;
    if (FAILED(profile->GetStreamCount(&count))) {
        profile->Release();
        return "GetStreamCount on IWMProfile failed";
    }
    for (DWORD index = 0; index < count; index++)
        visit_stream(handle, profile, index);
    profile->Release();
    return nullptr;
}

// Builds the reader handle; null on success, else the message of the step
// that failed.
const char *open_reader(wm_handle *handle, const WCHAR *path) {
    if (FAILED(platform_binding.create_sync_reader(nullptr, 0, &handle->reader)) || !handle->reader)
        return "Could not create reader";
    if (FAILED(handle->reader->Open(path)))
        return "Could not open file";
    if (const char *message = read_header_attributes(handle))
        return message;
    ask_media_detector(handle, path);
    if (const char *message = visit_profile(handle))
        return message;
    if (handle->video.video_output == -1 && handle->audio.audio_output == -1)
        return "File not supported";
    // The measurements left the reader anywhere: every stream back to its start.
    if (FAILED(handle->reader->SetRange(0, 0)))
        return "Could not set sample range";
    return nullptr;
}

} // namespace

wm_handle *WM_CALL wm_open(const char *filename, const char **error) {
    *error = nullptr;
    if (!com_ensure())
        return nullptr;
    // A name that does not fit MAX_PATH units with its terminator makes the
    // conversion fail; it is refused rather than opened cut short.
    WCHAR path[MAX_PATH];
    if (!filename || MultiByteToWideChar(CP_ACP, 0, filename, -1, path, MAX_PATH) == 0) {
        *error = "Invalid input filename";
        return nullptr;
    }
    wm_handle *handle = handle_allocate();
    if (!handle) {
        *error = "Could not create reader";
        return nullptr;
    }
    handle->video.video_output = -1;
    handle->audio.audio_output = -1;
    if (const char *message = open_reader(handle, path)) {
        handle_release(handle);
        *error = message;
        return nullptr;
    }
    open_handles++;
    return handle;
}
