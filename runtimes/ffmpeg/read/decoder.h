// Decoders set up as the ffmpeg command sets them up for these codecs,
// but on one thread, so that every frame comes out the same whatever the
// machine.
#ifndef TESSRA_FFMPEG_DECODER_H
#define TESSRA_FFMPEG_DECODER_H

#include "ffmpeg.h"

namespace ffrt {

// A decoder for the stream, opened; null when FFmpeg has none for it.
AVCodecContext *open_decoder(const AVStream *stream);
// Whether FFmpeg has a decoder for the stream's codec.
bool can_decode(const AVStream *stream);

} // namespace ffrt

#endif
