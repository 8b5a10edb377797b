// Damaged times written into an ASF file's bytes, as a file whose header
// or payload times are wrong.
#ifndef TESSRA_TESTS_MEDIA_RETIME_H
#define TESSRA_TESTS_MEDIA_RETIME_H

#include <string>

namespace media {

// Stamps video packet `index` (counted from 0) with `seconds` (on FFmpeg's
// clock, the preroll left out): its presentation time in the replicated
// data of every payload that carries it. False when it cannot be found.
bool set_video_packet_time(const std::string &path, int index, double seconds);

// Overwrites the play duration of the file's File Properties Object with
// `seconds` past its preroll; false when the file has none.
bool set_play_duration(const std::string &path, double seconds);

} // namespace media

#endif
