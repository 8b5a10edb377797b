// A written file whose writing failed part-way (a full disk, a file size
// limit): cut back to the whole data packets that reached it and its
// header made to say so, so that it reads as far as it got.
#ifndef TESSRA_FFMPEG_CUT_FILE_H
#define TESSRA_FFMPEG_CUT_FILE_H

#include <cstdint>
#include <string>

namespace ffrt {

// The file at `path` holds an ASF header of `data_start` bytes, ending in
// the Data Object's own header, then data packets of `packet_size` bytes
// each as far as they were written, and perhaps the start of the index
// object after them. Cuts the file at the end of its whole data packets
// (a last packet cut short and any index bytes go), and sets the header's
// counts, sizes and durations to the packets kept; the durations end
// where the last packet's times end. The first `known_data_end` bytes, as
// far as the file holds them, are known to be header and data packets
// (the position the muxer reached before its trailer); the slots after
// them are looked at. A file without a whole header or a single whole
// packet is removed. 0, or an AVERROR.
int keep_written_packets(const std::string &path, int64_t data_start, int64_t packet_size,
                         int64_t known_data_end = 0);

} // namespace ffrt

#endif
