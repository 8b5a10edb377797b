// The results the writing side gives for FFmpeg's and the system's
// failures, as a Windows runtime would report them.
#ifndef TESSRA_FFMPEG_WRITE_RESULTS_H
#define TESSRA_FFMPEG_WRITE_RESULTS_H

#include "platform/platform.h"

namespace ffrt {

constexpr HRESULT E_ACCESSDENIED_RESULT = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003);
constexpr HRESULT E_DISK_FULL = static_cast<HRESULT>(0x80070070);

// An AVERROR as an HRESULT (S_OK for 0 and above).
HRESULT result_of_averror(int error);

} // namespace ffrt

#endif
