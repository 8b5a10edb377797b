#include "system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool ensure_directory(const char *path, std::string &error) {
    struct stat info {};
    if (stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        error = "not a directory";
        return false;
    }
    if (mkdir(path, 0777) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

bool same_file(const char *first, const char *second) {
    struct stat a {
    }, b{};
    return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void remove_file(const char *path) {
    std::remove(path);
}

std::string ansi_to_utf8(const char *text) {
    // The library's ANSI code page is UTF-8 on this system.
    return text;
}

std::string last_system_error() {
    return std::strerror(errno);
}
