// A written file whose writing failed part-way (a full disk, a file size
// limit): cut back to the whole data packets that reached it and its
// header made to say so, so that it reads as far as it got.
#ifndef TESSRA_FFMPEG_CUT_FILE_H
#define TESSRA_FFMPEG_CUT_FILE_H

#include <cstdint>
#include <string>

namespace ffrt {

// The file at `path` holds an ASF header of `data_start` bytes, ending in
// the Data Object's own header, and then data packets of `packet_size`
// bytes each as far as they were written. Drops a last packet cut short,
// and sets the header's counts, sizes and durations to the packets kept;
// the durations end where the last packet's times end. A file without a
// whole header or a single whole packet is removed. 0, or an AVERROR.
int keep_written_packets(const std::string &path, int64_t data_start, int64_t packet_size);

} // namespace ffrt

#endif
