// The stream configurations of an open file's profile.
#ifndef TESSRA_FFMPEG_FILE_PROFILE_H
#define TESSRA_FFMPEG_FILE_PROFILE_H

#include "wmsdk/wmsdk.h"

namespace ffrt {

// A read-only configuration of the stream numbered `number`: it gives its
// number and refuses every change (NS_E_INVALID_REQUEST). Null when memory
// runs out.
IWMStreamConfig *make_file_stream_config(WORD number);

} // namespace ffrt

#endif
