// The writer (IWMWriter with IWMHeaderInfo3), as the module's entry point
// makes it.
#ifndef TESSRA_FFMPEG_WRITE_WRITER_H
#define TESSRA_FFMPEG_WRITE_WRITER_H

#include "wmsdk/wmsdk.h"

namespace ffrt {

// A new writer with no profile or output; null when memory runs out.
IWMWriter *make_writer();

} // namespace ffrt

#endif
