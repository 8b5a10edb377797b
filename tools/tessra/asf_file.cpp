/*
 * Opens a file, measures it by seeking to its end, and hands out a callback that reads at absolute
 * offsets; open must succeed before that callback runs.
 */
#include "asf_file.h"

asf_file::~asf_file() {
    if (file_)
        std::fclose(file_);
}

bool asf_file::open() {
    file_ = std::fopen(path_, "rb");
    if (!file_)
        return false;
        // 64-bit offsets where the C library has them (a file of more than 2 GB).
#ifdef _WIN32
    if (_fseeki64(file_, 0, SEEK_END) == 0)
        size_ = static_cast<uint64_t>(_ftelli64(file_));
#else
    if (fseeko(file_, 0, SEEK_END) == 0)
        size_ = static_cast<uint64_t>(ftello(file_));
#endif
    return true;
}

// The callback captures this object, so the object must outlive it. Every call seeks first, so
// reads may come in any order.
asf::read_function asf_file::reader() {
    return [this](uint64_t offset, void *into, size_t bytes) -> long long {
#ifdef _WIN32
        if (_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0)
            return -1;
#else
        if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0)
            return -1;
#endif
        return static_cast<long long>(std::fread(into, 1, bytes, file_));
    };
}
