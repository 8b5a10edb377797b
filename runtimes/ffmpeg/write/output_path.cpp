/*
 * Judges a path by file status and permissions alone, opening nothing. An existing target is
 * tested itself; a missing one passes the question to its parent directory. System errors come
 * back as HRESULTs.
 */
#include "write/output_path.h"

#include "av_owned.h"
#include "averror.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ffrt {
namespace {

// "clip" gives ".", "/clip" gives "/", and "/a/clip" gives "/a".
std::string directory_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

HRESULT result_of_errno(int error) {
    return result_of_averror(AVERROR(error));
}

} // namespace

HRESULT check_output_path(const std::string &path) {
    if (path.empty() || path.back() == '/')
        return E_INVALIDARG;
    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return E_ACCESSDENIED_RESULT;
        return access(path.c_str(), W_OK) == 0 ? S_OK : result_of_errno(errno);
    }
    if (errno != ENOENT)
        return result_of_errno(errno);
    std::string directory = directory_of(path);
    if (stat(directory.c_str(), &status) != 0)
        return result_of_errno(errno);
    if (!S_ISDIR(status.st_mode))
        return E_PATH_NOT_FOUND;
    // Adding a name to a directory takes search permission as well as write permission.
    return access(directory.c_str(), W_OK | X_OK) == 0 ? S_OK : result_of_errno(errno);
}

} // namespace ffrt
