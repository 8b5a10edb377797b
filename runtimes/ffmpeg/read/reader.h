// The synchronous reader of one file (IWMSyncReader), with its header
// information, profile, stream configurations and output properties.
#ifndef TESSRA_FFMPEG_READER_H
#define TESSRA_FFMPEG_READER_H

#include "wmsdk/wmsdk.h"

namespace ffrt {

IWMSyncReader *make_reader();

} // namespace ffrt

#endif
