// The writing entry points of the module. Writing is not built yet: both
// resolve, and both refuse.
#include "process.h"

namespace ffrt {

HRESULT WINAPI create_writer(IUnknown *certificate, IWMWriter **writer) {
    (void)certificate;
    if (writer)
        *writer = nullptr;
    return E_NOTIMPL;
}

HRESULT WINAPI create_profile_manager(IWMProfileManager **manager) {
    if (manager)
        *manager = nullptr;
    return E_NOTIMPL;
}

} // namespace ffrt
