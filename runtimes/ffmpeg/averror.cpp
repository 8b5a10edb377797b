/*
 * Maps negative FFmpeg errors to HRESULTs through their errno value; several errnos share one
 * result, and FFmpeg's own error tags, which match no errno here, become E_FAIL.
 */
#include "averror.h"

#include "av_owned.h"

namespace ffrt {

HRESULT result_of_averror(int error) {
    if (error >= 0)
        return S_OK;
    switch (AVUNERROR(error)) {
    case EINVAL:
        return E_INVALIDARG;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return E_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return E_ACCESSDENIED_RESULT;
    case ENOENT:
    case ENOTDIR:
        return E_PATH_NOT_FOUND;
    default:
        return E_FAIL;
    }
}

} // namespace ffrt
