// The media detector (IMediaDet behind CLSID_MediaDet), the one class this
// runtime's COM registers.
#ifndef TESSRA_FFMPEG_READ_DETECTOR_H
#define TESSRA_FFMPEG_READ_DETECTOR_H

#include "wmsdk/wmsdk.h"

namespace ffrt {

// A new detector with no file; null when memory runs out.
IMediaDet *make_detector();

} // namespace ffrt

#endif
