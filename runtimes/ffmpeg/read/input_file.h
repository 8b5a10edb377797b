// A file read by position from one descriptor that every demuxer of it
// shares: a reader holds one descriptor however many streams it reads, and
// the detector asked about a file while a reader has it open (as the
// library asks it) takes none of its own. So running out of descriptors can
// fail the opening of a file, but never one stream's reading or
// measurement part-way.
#ifndef TESSRA_FFMPEG_INPUT_FILE_H
#define TESSRA_FFMPEG_INPUT_FILE_H

#include <cstdint>
#include <memory>
#include <string>

namespace ffrt {

class input_file {
  public:
    // The regular file at `path`, shared with every other holder of the same
    // file (device and inode); null when there is none or it cannot be
    // opened. Never blocks on a FIFO or a device.
    static std::shared_ptr<const input_file> open(const std::string &path);
    ~input_file();
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;

    // Reads up to `size` bytes at `offset`: the count read, 0 at the end, or
    // a negative errno.
    int read_at(uint8_t *buffer, int size, int64_t offset) const;
    // The file's size in bytes now, or a negative errno.
    int64_t size() const;

  private:
    input_file(int descriptor, uint64_t device, uint64_t inode);

    int descriptor_;
    uint64_t device_;
    uint64_t inode_;
};

} // namespace ffrt

#endif
