// FFmpeg's and the system's failures as a Windows runtime reports them.
#ifndef TESSRA_FFMPEG_AVERROR_H
#define TESSRA_FFMPEG_AVERROR_H

#include "wmsdk/results.h"

namespace ffrt {

using wmrt::E_ACCESSDENIED_RESULT;
using wmrt::E_DISK_FULL;
using wmrt::E_PATH_NOT_FOUND;

// An AVERROR as an HRESULT (S_OK for 0 and above).
HRESULT result_of_averror(int error);

} // namespace ffrt

#endif
