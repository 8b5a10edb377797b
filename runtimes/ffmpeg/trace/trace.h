// The trace's hand-off to the module: an entry point passes the object it
// made through here, and gets back a tracing proxy when the object's
// channel is on, else the object itself. The first call reads the variable
// TESSRA_TRACE (channels.h) and, when it names FFmpeg's channel, routes
// FFmpeg's log into the trace.
#ifndef TESSRA_FFMPEG_TRACE_TRACE_H
#define TESSRA_FFMPEG_TRACE_TRACE_H

#include "wmsdk/wmsdk.h"

namespace ffrt {

// What WMCreateSyncReader, WMCreateWriter and WMCreateProfileManager made
// (null when memory ran out).
IWMSyncReader *traced(IWMSyncReader *reader);
IWMWriter *traced(IWMWriter *writer);
IWMProfileManager *traced(IWMProfileManager *manager);

// CoCreateInstance(CLSID_MediaDet): `*object`, interface `iid` of a new
// detector when `result` succeeded, is wrapped in place; gives `result`.
HRESULT traced_detector(REFIID iid, HRESULT result, void **object);

} // namespace ffrt

#endif
