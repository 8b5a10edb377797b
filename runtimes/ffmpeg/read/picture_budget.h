// Which of a file's streams the reader offers: the readable ones that
// FFmpeg has a decoder for, and video only while the pictures the file's header claims fit a
// budget. The geometry is the header's claim, not what the packets hold: a
// small file claiming 16000x16000 pictures would otherwise have every
// reader of it decode and convert 768 MB pictures.
//
// The budget is 64 MiB of BGR24 picture for all of a file's video streams
// together: seven times the largest picture the Windows Media codecs code
// (2048x1536), two 4K pictures (3840x2160), or ten HD streams (1920x1080)
// of a multiple bit rate file; reading one costs a few times its picture
// (the decoder's references, the sample, the conversion), some hundreds of
// megabytes at most.
#ifndef TESSRA_FFMPEG_PICTURE_BUDGET_H
#define TESSRA_FFMPEG_PICTURE_BUDGET_H

#include "read/media_file.h"

#include <cstdint>

namespace ffrt {

constexpr uint64_t picture_budget_bytes = uint64_t(64) << 20;

// Sets `deliverable` on the readable streams whose codec FFmpeg can decode,
// video in header order while the pictures fit the budget together.
void mark_deliverable(std::vector<media_stream> &streams);

} // namespace ffrt

#endif
