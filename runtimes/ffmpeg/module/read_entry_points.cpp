// The reading entry points of the module: the synchronous reader, and the
// indexer, which the library binds but never calls and this runtime does
// not build.
#include "ffmpeg_log.h"
#include "module/process.h"
#include "read/reader.h"
#include "trace/trace.h"

namespace ffrt {

HRESULT WINAPI create_sync_reader(IUnknown *certificate, DWORD rights, IWMSyncReader **reader) {
    (void)rights;
    if (!reader)
        return E_POINTER;
    *reader = nullptr;
    if (certificate)
        return E_INVALIDARG;
    quiet_ffmpeg_log();
    *reader = traced(make_reader());
    return *reader ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI create_indexer(IUnknown **indexer) {
    if (indexer)
        *indexer = nullptr;
    return E_NOTIMPL;
}

} // namespace ffrt
