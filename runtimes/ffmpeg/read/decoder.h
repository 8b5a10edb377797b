// Decoders set up as the ffmpeg command sets them up for these codecs,
// but on one thread, so that every frame comes out the same whatever the
// machine.
#ifndef TESSRA_FFMPEG_DECODER_H
#define TESSRA_FFMPEG_DECODER_H

#include "av_owned.h"
#include "ffmpeg.h"

namespace ffrt {

// A decoder for the stream, opened into `out`: 0, or the AVERROR
// (AVERROR_DECODER_NOT_FOUND when FFmpeg has none for it) with `out` left
// as it was.
int open_decoder(const AVStream *stream, codec_context_ptr &out);
// Whether FFmpeg has a decoder for the stream's codec.
bool can_decode(const AVStream *stream);

} // namespace ffrt

#endif
