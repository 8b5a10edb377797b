// Results of the Windows Media runtime and of the system that this
// system's platform headers do not name, shared by the runtimes that
// give them.
#ifndef TESSRA_WMSDK_RESULTS_H
#define TESSRA_WMSDK_RESULTS_H

#include "wmsdk/wmsdk.h"

namespace wmrt {

constexpr HRESULT ASF_E_NOTFOUND = static_cast<HRESULT>(0xC00D07F0);
constexpr HRESULT ASF_E_BUFFERTOOSMALL = static_cast<HRESULT>(0xC00D07D1);
constexpr HRESULT NS_E_FILE_NOT_FOUND = static_cast<HRESULT>(0xC00D001A);
constexpr HRESULT NS_E_FILE_OPEN_FAILED = static_cast<HRESULT>(0xC00D001D);
constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002B);
constexpr HRESULT NS_E_INVALID_STREAM = static_cast<HRESULT>(0xC00D003C);
constexpr HRESULT NS_E_UNRECOGNIZED_STREAM_TYPE = static_cast<HRESULT>(0xC00D0026);
constexpr HRESULT NS_E_INVALID_INPUT_FORMAT = static_cast<HRESULT>(0xC00D0BB8);
constexpr HRESULT NS_E_INVALID_DATA = static_cast<HRESULT>(0xC00D002F);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
constexpr HRESULT E_ACCESSDENIED_RESULT = static_cast<HRESULT>(0x80070005);
constexpr HRESULT E_PATH_NOT_FOUND = static_cast<HRESULT>(0x80070003);
constexpr HRESULT E_DISK_FULL = static_cast<HRESULT>(0x80070070);

} // namespace wmrt

#endif
