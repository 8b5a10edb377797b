// What a video decoder keeps from the pictures before a key frame, and
// how a restart is told to give the sequential decode's pictures.
//
// Most of FFmpeg's decoders made anew on a key frame give from it on the
// pictures they give there when decoding from the first packet. FFmpeg's
// WMV2 decoder does not: its intra pictures leave the per-picture
// macroblock types of the picture buffer they reuse as an earlier
// predicted picture set them, and its loop filter (a flag of the
// stream's extra data, on in what WMFSDK 11 writes) reads them, so a key
// frame's picture depends on pictures before it (by a few levels), and so
// do the predicted pictures after it. A flush keeps those buffers too.
#ifndef TESSRA_FFMPEG_DECODER_STATE_H
#define TESSRA_FFMPEG_DECODER_STATE_H

#include "ffmpeg.h"

namespace ffrt {

// Whether a decoder of this stream made anew on a key frame may give
// other pictures from it than the decode from the first packet.
bool carries_state_across_key_frames(const AVCodecParameters *parameters);

// Whether the pictures the decoder gives stay as given while it decodes
// on, so that a picture can be held on one thread while another decodes
// the next. Only the decoders known to hand out pictures of their own
// qualify: MSS2's, for one, paints the next picture over the buffer of
// the one before.
bool gives_pictures_it_leaves_alone(enum AVCodecID codec);

// Whether two decoded pictures are the same to the byte (their format,
// size and every visible sample).
bool same_picture(const AVFrame *a, const AVFrame *b);

} // namespace ffrt

#endif
