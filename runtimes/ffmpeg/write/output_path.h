// The check of the writer's output path.
#ifndef TESSRA_FFMPEG_OUTPUT_PATH_H
#define TESSRA_FFMPEG_OUTPUT_PATH_H

#include "wmsdk/wmsdk.h"

#include <string>

namespace ffrt {

// Whether a file can be written at `path` without creating it: a file
// that may be replaced, or a name in a directory that takes new files.
HRESULT check_output_path(const std::string &path);

} // namespace ffrt

#endif
