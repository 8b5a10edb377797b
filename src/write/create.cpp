#include "lifecycle/com.h"
#include "lifecycle/module_state.h"
#include "lifecycle/wm_handle.h"
#include "tessra.h"
#include "write/audio_input.h"
#include "write/audio_stream.h"
#include "write/video_stream.h"

namespace {

// Gives the writer the profile and the output file name. An audio
// stream whose chosen format is not the host's PCM gets the host's PCM as
// its input (the inputs exist once the profile is set): the format only
// says how the sound is coded, not what the host passes.
const char *hand_over_to_writer(wm_handle *handle, const char *filename,
                                const WAVEFORMATEX &chosen_audio) {
    if (FAILED(handle->writer->SetProfile(handle->write.profile)))
        return "Failed to set profile";
    if (handle->write.has_audio && audio_input_differs(handle, chosen_audio) &&
        FAILED(set_audio_input(handle)))
        return "AddAudioStream failed";
    // A path that does not fit is refused rather than handed over without
    // its terminator.
    WCHAR path[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, filename, -1, path, MAX_PATH) == 0)
        return "Failed to set output filename";
    if (FAILED(handle->writer->SetOutputFilename(path)))
        return "Failed to set output filename";
    return nullptr;
}

// Builds the writer, its profile and the streams into the handle; null on
// success, else the message of the step that failed.
const char *build_writer(wm_handle *handle, IWMProfileManager **manager, const char *filename,
                         uint32_t video_bitrate, uint32_t audio_bitrate) {
    if (FAILED(platform_binding.create_writer(nullptr, &handle->writer)))
        return "Failed to Create WMWriter";
    if (FAILED(platform_binding.create_profile_manager(manager)))
        return "Could not create Profile Manager";
    if (FAILED((*manager)->CreateEmptyProfile(WMT_VER_9_0, &handle->write.profile)))
        return "Could not create empty profile";
    if (handle->video.width != 0 && !add_video_stream(handle, video_bitrate))
        return "AddVideoStream failed";
    WAVEFORMATEX chosen_audio = {};
    if (handle->audio.sample_rate != 0 && !add_audio_stream(handle, audio_bitrate, &chosen_audio))
        return "AddAudioStream failed";
    return hand_over_to_writer(handle, filename, chosen_audio);
}

} // namespace

wm_handle *WM_CALL wm_create(const char *filename, const char **error, uint32_t video_codec,
                             int32_t width, int32_t height, int32_t bits_per_pixel,
                             double frame_rate, uint32_t video_bitrate, uint32_t audio_codec,
                             uint32_t sample_rate, uint32_t channels, uint32_t bits_per_sample,
                             uint32_t audio_bitrate) {
    *error = nullptr;
    if (!com_ensure())
        return nullptr;
    if (!filename) {
        *error = "Invalid output filename";
        return nullptr;
    }
    wm_handle *handle = handle_allocate();
    if (!handle) {
        *error = "Failed to Create WMWriter";
        return nullptr;
    }
    handle->write.video_codec = video_codec;
    handle->video.width = width;
    handle->video.height = height;
    handle->video.bits_per_pixel = bits_per_pixel;
    handle->video.frame_rate = frame_rate;
    handle->write.audio_codec = audio_codec;
    handle->audio.sample_rate = sample_rate;
    handle->audio.channels = channels;
    handle->audio.bits_per_sample = bits_per_sample;

    IWMProfileManager *manager = nullptr;
    const char *message = build_writer(handle, &manager, filename, video_bitrate, audio_bitrate);
    release_interface(manager);
    if (message) {
        handle_release(handle);
        *error = message;
        return nullptr;
    }
    open_handles++;
    return handle;
}
