/*
 * Creates one directory per process when a path is first asked for. The static object's destructor
 * removes the tree at normal exit; an abort skips it.
 */
#include "scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

struct scratch_directory {
    scratch_directory() {
        const char *base = std::getenv("TMPDIR");
        // mkdtemp fills in the X's in place, so the string must be writable.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tessra-fuzz-XXXXXX";
        if (!mkdtemp(&pattern[0])) {
            std::perror("mkdtemp");
            std::abort();
        }
        path = pattern;
    }
    ~scratch_directory() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

const std::string &directory() {
    static scratch_directory instance;
    return instance.path;
}

} // namespace

std::string scratch_path(const std::string &name) {
    return directory() + "/" + name;
}

void write_scratch_file(const std::string &path, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    // Buffered bytes may fail to reach the disk only in fclose, so its result counts too.
    if (!file || (size && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}
