#include "read/input_file.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ffrt {
namespace {

using file_key = std::pair<uint64_t, uint64_t>; // device, inode

// The files open now, each held by its users and listed here without a
// hold of its own.
struct open_files {
    std::mutex lock;
    std::map<file_key, std::weak_ptr<const input_file>> by_key;
};

open_files &registry() {
    static open_files *files = new open_files; // outlives every file at exit
    return *files;
}

} // namespace

input_file::input_file(int descriptor, uint64_t device, uint64_t inode)
    : descriptor_(descriptor), device_(device), inode_(inode) {}

input_file::~input_file() {
    {
        open_files &files = registry();
        std::lock_guard<std::mutex> hold(files.lock);
        auto found = files.by_key.find({device_, inode_});
        if (found != files.by_key.end() && found->second.expired())
            files.by_key.erase(found);
    }
    ::close(descriptor_);
}

std::shared_ptr<const input_file> input_file::open(const std::string &path) {
    open_files &files = registry();
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(files.lock);
        auto found = files.by_key.find({status.st_dev, status.st_ino});
        if (found != files.by_key.end())
            if (auto shared = found->second.lock())
                return shared;
    }
    // Non-blocking, so that a name swapped for a FIFO since the check
    // cannot hang the open; the descriptor's own type is checked again.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return nullptr;
    }
    std::shared_ptr<const input_file> made(
        new (std::nothrow) input_file(descriptor, status.st_dev, status.st_ino));
    if (!made) {
        ::close(descriptor);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(files.lock);
    std::weak_ptr<const input_file> &slot = files.by_key[{status.st_dev, status.st_ino}];
    if (auto other = slot.lock())
        return other; // opened meanwhile by another thread; this one closes
    slot = made;
    return made;
}

int input_file::read_at(uint8_t *buffer, int size, int64_t offset) const {
    if (size < 0 || offset < 0)
        return -EINVAL;
    for (;;) {
        ssize_t got = ::pread(descriptor_, buffer, static_cast<size_t>(size), offset);
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EINTR)
            return -errno;
    }
}

int64_t input_file::size() const {
    struct stat status;
    if (::fstat(descriptor_, &status) != 0)
        return -errno;
    return status.st_size;
}

} // namespace ffrt
