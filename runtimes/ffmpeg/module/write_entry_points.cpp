// The writing entry points of the module: the writer, and the profile
// manager with the codec catalogue.
#include "ffmpeg_log.h"
#include "module/process.h"
#include "trace/trace.h"
#include "write/write_profile.h"
#include "write/writer.h"

namespace ffrt {

HRESULT WINAPI create_writer(IUnknown *certificate, IWMWriter **writer) {
    if (!writer)
        return E_POINTER;
    *writer = nullptr;
    if (certificate)
        return E_INVALIDARG;
    quiet_ffmpeg_log();
    *writer = traced(make_writer());
    return *writer ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI create_profile_manager(IWMProfileManager **manager) {
    if (!manager)
        return E_POINTER;
    quiet_ffmpeg_log();
    *manager = traced(make_profile_manager());
    return *manager ? S_OK : E_OUTOFMEMORY;
}

} // namespace ffrt
