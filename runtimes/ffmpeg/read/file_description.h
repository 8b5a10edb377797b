// A file's description (media_file.h) kept with the open file
// (input_file.h): the reader and the detector of one open read the file's
// header, streams and first packets once between them, and it goes when
// the file's last user closes it.
#ifndef TESSRA_FFMPEG_FILE_DESCRIPTION_H
#define TESSRA_FFMPEG_FILE_DESCRIPTION_H

#include "read/input_file.h"
#include "read/media_file.h"

#include <memory>
#include <string>

namespace ffrt {

// The description of `path`, open as `input`: the one kept with it, else
// read now and kept. Null when it is not an ASF file FFmpeg can open.
std::shared_ptr<const media_file> file_description(const std::string &path,
                                                   const input_file &input);

} // namespace ffrt

#endif
