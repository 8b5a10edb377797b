// Which of a file's streams the reader offers: the readable ones that
// FFmpeg has a decoder for, and video only while what its pictures cost
// fits a budget. The geometry is the header's claim, not what the packets
// hold: a 20 KB file claiming 4096x4096 pictures would otherwise have
// every reader of it hold some 200 MB.
//
// A video stream costs its pictures many times over, not only the BGR24
// picture it is read as: the decoder's pictures (the one it decodes into,
// its references, the one it is letting go, with their edges; and its
// tables per macroblock), the converted picture and the sample it is
// copied into. Measured as peak memory of opening a file and reading its
// frames, that is 14 bytes a pixel for WMV1, WMV2 and MP43 and 16 to 17
// for WMV3 and VC-1; the budget counts 16. Opening costs less (FFmpeg's
// stream analysis decodes a few pictures of every offered stream at
// once), so a budget of the streams together bounds both.
//
// The budget is 192 MiB for all of a file's video streams together: a 4K
// picture (3840x2160 or 4096x2160) with room to spare, four streams of
// 2048x1536 (the largest picture the Windows Media codecs code), or six HD
// streams (1920x1080) of a multiple bit rate file. A reader of a 4096x4096
// claim would hold some 200 MB: it is refused.
#ifndef TESSRA_FFMPEG_PICTURE_BUDGET_H
#define TESSRA_FFMPEG_PICTURE_BUDGET_H

#include "read/media_file.h"

#include <cstdint>

namespace ffrt {

constexpr uint64_t picture_budget_bytes = uint64_t(192) << 20;
// What opening and reading a video stream costs for each pixel its
// pictures have.
constexpr uint64_t video_bytes_per_pixel = 16;

// Sets `deliverable` on the readable streams whose codec FFmpeg can decode,
// video in header order while their costs fit the budget together.
void mark_deliverable(std::vector<media_stream> &streams);

} // namespace ffrt

#endif
