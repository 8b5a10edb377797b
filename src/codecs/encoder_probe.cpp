// Whether the encoder can be used here, found out by creating a throw-away
// file for real and deleting it again.
#include "platform/platform.h"
#include "tessra.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

enum : DWORD { temp_dir_bytes = 4096, file_name_bytes = 64 };

// The trial file's path in the user's temporary directory; 0 when there is
// none or the path does not fit `path`.
int32_t trial_path(char (&path)[temp_dir_bytes]) {
    char directory[temp_dir_bytes] = {};
    // A directory that does not fit is reported by its needed size.
    DWORD length = GetTempPathA(temp_dir_bytes, directory);
    if (length == 0 || length >= temp_dir_bytes || directory[temp_dir_bytes - 1] != 0)
        return 0;
    char name[file_name_bytes];
    long now = static_cast<int32_t>(std::time(nullptr));
    std::snprintf(name, sizeof name, "wm_%ld.tmp", now);
    int written = std::snprintf(path, sizeof path, "%s%s", directory, name);
    return written > 0 && static_cast<DWORD>(written) < sizeof path;
}

} // namespace

int32_t WM_CALL wm_encoder_installed(void) {
    char path[temp_dir_bytes];
    if (!trial_path(path))
        return 0;
    const char *error = nullptr;
    wm_handle *handle = wm_create(path, &error, 0x31564D57 /* "WMV1" */, 720, 480, 24, 30.0,
                                  0xFFFFFFFF, 353 /* 0x0161 */, 44100, 2, 16, 0xFFFFFFFF);
    if (handle)
        wm_close(handle);
    _unlink(path);
    return handle ? 1 : 0;
}
