// COM as the library meets it: per-thread initialisation with Windows'
// S_OK / S_FALSE answers, and the media detector as the one registered
// class.
#include "ffmpeg_log.h"
#include "module/process.h"

#include "read/detector.h"
#include "trace/trace.h"
#include "wmsdk/results.h"

namespace ffrt {
namespace {

thread_local int com_depth = 0;

} // namespace

HRESULT co_initialize(LPVOID reserved) {
    if (reserved)
        return E_INVALIDARG;
    return com_depth++ == 0 ? S_OK : S_FALSE;
}

void co_uninitialize() {
    if (com_depth > 0)
        com_depth--;
}

bool com_initialized_on_this_thread() {
    return com_depth > 0;
}

HRESULT co_create_instance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid,
                           LPVOID *object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!com_initialized_on_this_thread())
        return wmrt::CO_E_NOTINITIALIZED;
    if (clsid != CLSID_MediaDet || !(context & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    if (outer)
        return wmrt::CLASS_E_NOAGGREGATION;
    quiet_ffmpeg_log();
    IMediaDet *detector = make_detector();
    if (!detector)
        return E_OUTOFMEMORY;
    HRESULT result = detector->QueryInterface(iid, object);
    detector->Release();
    return traced_detector(iid, result, object);
}

} // namespace ffrt
