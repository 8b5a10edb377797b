/*
 * Answers the command's questions about terminals, paths and interrupts with POSIX calls. Failures
 * come back as values: the reason functions return the text for errno, and an empty string when
 * nothing stands in the way. The interrupt flag links three functions: catch_interrupts installs
 * the handler that sets it, interrupted reads it, and nothing here clears it again.
 */
#include "system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool stderr_is_terminal() {
    return isatty(STDERR_FILENO) == 1;
}

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

std::string unreadable_reason(const char *path) {
    struct stat info {};
    if (stat(path, &info) != 0)
        return std::strerror(errno);
    if (S_ISDIR(info.st_mode))
        return "is a directory";
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return "";
}

uint64_t file_size(const char *path) {
    struct stat info {};
    return stat(path, &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

bool path_exists(const char *path, bool &is_directory) {
    struct stat info {};
    if (stat(path, &info) != 0)
        return false;
    is_directory = S_ISDIR(info.st_mode);
    return true;
}

void binary_standard_output() {}

namespace {

// volatile sig_atomic_t is the type a signal handler may write while ordinary code reads it.
volatile sig_atomic_t interrupt_seen = 0;

void note_interrupt(int) {
    interrupt_seen = 1;
}

} // namespace

// sa_flags stays zero, without SA_RESTART, so a blocking call that a signal cuts short can fail
// with EINTR.
void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return interrupt_seen != 0;
}

bool ensure_directory(const char *path, std::string &error) {
    struct stat info {};
    if (stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        error = "not a directory";
        return false;
    }
    // Makes one level only, so the parent must exist already; the umask narrows the 0777.
    if (mkdir(path, 0777) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

// Inode numbers are unique only within a device, so both must match. stat follows symbolic links,
// so a link and its target count as one file.
bool same_file(const char *first, const char *second) {
    struct stat a {
    }, b{};
    return stat(first, &a) == 0 && stat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::string unwritable_reason(const char *path) {
    // Non-blocking, so that a FIFO without a reader answers at once.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
    // O_EXCL means success made the file here, so the unlink cannot take away one that stood there
    // before.
    if (fd >= 0) {
        close(fd);
        unlink(path);
        return "";
    }
    // Opened without O_TRUNC, so an existing file keeps its contents.
    if (errno == EEXIST)
        fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return "";
}

std::string write_failure_reason(const char *path) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat info {};
    std::string reason;
    if (fstat(fd, &info) == 0 && lseek(fd, 0, SEEK_END) >= 0) {
        // A few megabytes: more than any space a failed writer leaves.
        static const char zeros[65536] = {};
        // At most 64 blocks of 65536 bytes, 4 MiB. A short write is not an error; the next pass
        // then meets the error itself.
        for (int block = 0; block < 64 && reason.empty(); block++)
            if (write(fd, zeros, sizeof zeros) < 0)
                reason = std::strerror(errno);
        if (ftruncate(fd, info.st_size) != 0 && reason.empty())
            reason = std::strerror(errno);
    }
    close(fd);
    return reason;
}

void prepare_process() {
    signal(SIGXFSZ, SIG_IGN);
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
