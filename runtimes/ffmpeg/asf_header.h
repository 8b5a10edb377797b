// What the ASF header's File Properties Object declares and FFmpeg does
// not pass on: the play duration, the preroll and the seekable flag.
#ifndef TESSRA_FFMPEG_ASF_HEADER_H
#define TESSRA_FFMPEG_ASF_HEADER_H

#include <cstdint>
#include <string>

namespace ffrt {

struct file_properties {
    uint64_t play_duration = 0; // 100 ns units, preroll included
    uint64_t preroll = 0;       // milliseconds
    bool broadcast = false;
    bool seekable = false;
};

// Reads the File Properties Object from the file's header object. False
// when the file does not start with an ASF header holding one.
bool read_file_properties(const std::string &path, file_properties &properties);

// The play duration without the preroll, in 100 ns units.
uint64_t duration_without_preroll(const file_properties &properties);

} // namespace ffrt

#endif
