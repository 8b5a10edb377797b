// The synchronous reader of one file: one object answering for
// IWMSyncReader, IWMHeaderInfo and IWMProfile, which hands out stream
// configurations and output properties of their own.
#ifndef TESSRA_FFMPEG_READER_H
#define TESSRA_FFMPEG_READER_H

#include "wmsdk/wmsdk.h"

namespace ffrt {

IWMSyncReader *make_reader();

} // namespace ffrt

#endif
