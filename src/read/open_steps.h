// The steps of wm_open that have files of their own.
#ifndef TESSRA_READ_OPEN_STEPS_H
#define TESSRA_READ_OPEN_STEPS_H

#include "lifecycle/wm_handle.h"

// Asks the media detector for the frame rate and the stream lengths of the
// file at `path`, storing what it gives into frame_rate, video_duration and
// audio_duration. Its failures only end the asking.
void ask_media_detector(wm_handle *handle, const WCHAR *path);

// Visits stream `index` of the file's profile: accepts its decoded video or
// audio output when the library can deliver it and has it measured.
// Failures drop the stream and are not reported.
void visit_stream(wm_handle *handle, IWMProfile *profile, DWORD index);

#endif
