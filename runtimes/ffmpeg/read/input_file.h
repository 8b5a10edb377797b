// A file read by position from one descriptor that every demuxer of it
// shares: a reader holds one descriptor however many streams it reads, and
// the detector asked about a file while a reader has it open (as the
// library asks it) takes none of its own. So running out of descriptors can
// fail the opening of a file, but never one stream's reading or
// measurement part-way.
//
// A file is known by device, inode, size and modification time, so that
// one changed in place while open is opened anew. Records made of a file
// (its audio indexes, what its video streams' seeks found) are kept with
// it and shared by all its users, and go when its last user closes it.
#ifndef TESSRA_FFMPEG_INPUT_FILE_H
#define TESSRA_FFMPEG_INPUT_FILE_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ffrt {

class input_file {
  public:
    // The regular file at `path`, shared with every other holder of the same
    // file (device, inode, size and modification time); null when there is
    // none or it cannot be opened. Never blocks on a FIFO or a device.
    static std::shared_ptr<const input_file> open(const std::string &path);
    ~input_file();
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;

    // Reads up to `size` bytes at `offset`: the count read, 0 at the end, or
    // a negative errno.
    int read_at(uint8_t *buffer, int size, int64_t offset) const;
    // The file's size in bytes now, or a negative errno.
    int64_t size() const;

    // The record kept under `key`, or null.
    std::shared_ptr<void> record(const std::string &key) const;
    // Keeps `value` under `key`, in place of any kept before.
    void keep_record(const std::string &key, std::shared_ptr<void> value) const;
    // The record kept under `key`, or `value` kept there when there is
    // none: users on several threads all get the one record.
    std::shared_ptr<void> shared_record(const std::string &key, std::shared_ptr<void> value) const;

    struct identity {
        uint64_t device, inode;
        int64_t size, modified_ns;
        bool operator<(const identity &o) const;
    };

  private:
    input_file(int descriptor, const identity &id);

    int descriptor_;
    identity id_;
    mutable std::mutex records_lock_;
    mutable std::map<std::string, std::shared_ptr<void>> records_;
};

} // namespace ffrt

#endif
