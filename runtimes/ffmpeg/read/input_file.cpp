/*
 * Opens regular files through a process-wide map from file identity to weak pointer, so that
 * callers opening the same unchanged file share one object and descriptor. The open path looks in
 * the map by the path's status, opens outside the lock when nothing live is found, then looks
 * again by the descriptor's own status before listing the new object. The destructor unlists and
 * closes. Each object also carries keyed records under a lock separate from the map's.
 */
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

using file_key = input_file::identity;

file_key key_of(const struct stat &status) {
    // Seconds and nanoseconds become one count: 5 s and 7 ns give 5000000007.
    return file_key{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                    static_cast<int64_t>(status.st_size),
                    static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                        status.st_mtim.tv_nsec};
}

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

bool input_file::identity::operator<(const identity &o) const {
    if (device != o.device)
        return device < o.device;
    if (inode != o.inode)
        return inode < o.inode;
    if (size != o.size)
        return size < o.size;
    return modified_ns < o.modified_ns;
}

input_file::input_file(int descriptor, const identity &id) : descriptor_(descriptor), id_(id) {}

input_file::~input_file() {
    {
        open_files &files = registry();
        std::lock_guard<std::mutex> hold(files.lock);
        auto found = files.by_key.find(id_);
        // By now another thread may have listed a live file under the same key, or this may be the
        // duplicate that lost in open(); only an expired entry is erased, so a live one stays
        // findable.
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
        auto found = files.by_key.find(key_of(status));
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
    // The key comes from the open descriptor, since the path may by now name another file than the
    // one checked above.
    file_key key = key_of(status);
    // Declared before the lock below: when `other` is returned, the lock is released first and
    // only then does this object's destructor take it. The other order would deadlock.
    std::shared_ptr<const input_file> made(new (std::nothrow) input_file(descriptor, key));
    if (!made) {
        ::close(descriptor);
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(files.lock);
    std::weak_ptr<const input_file> &slot = files.by_key[key];
    if (auto other = slot.lock())
        return other; // opened meanwhile by another thread; this one closes
    slot = made;
    return made;
}

int input_file::read_at(uint8_t *buffer, int size, int64_t offset) const {
    if (size < 0 || offset < 0)
        return -EINVAL;
    for (;;) {
        // pread leaves the descriptor's file position alone, so users on several threads need no
        // lock here.
        ssize_t got = ::pread(descriptor_, buffer, static_cast<size_t>(size), offset);
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EINTR)
            return -errno;
    }
}

std::shared_ptr<void> input_file::record(const std::string &key) const {
    std::lock_guard<std::mutex> hold(records_lock_);
    auto found = records_.find(key);
    return found == records_.end() ? nullptr : found->second;
}

void input_file::keep_record(const std::string &key, std::shared_ptr<void> value) const {
    std::lock_guard<std::mutex> hold(records_lock_);
    // A replaced record that nobody else holds is destroyed with the lock held, so its destructor
    // must not come back to this file's records.
    records_[key] = std::move(value);
}

std::shared_ptr<void> input_file::shared_record(const std::string &key,
                                                std::shared_ptr<void> value) const {
    std::lock_guard<std::mutex> hold(records_lock_);
    std::shared_ptr<void> &kept = records_[key];
    if (!kept)
        kept = std::move(value);
    return kept;
}

int64_t input_file::size() const {
    struct stat status;
    if (::fstat(descriptor_, &status) != 0)
        return -errno;
    return status.st_size;
}

} // namespace ffrt
