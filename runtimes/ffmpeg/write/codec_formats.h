// The formats the catalogue's audio codecs offer, found by trying this
// FFmpeg's encoders on each row of the format table.
#ifndef TESSRA_FFMPEG_WRITE_CODEC_FORMATS_H
#define TESSRA_FFMPEG_WRITE_CODEC_FORMATS_H

#include "write/codec_catalogue.h"

#include <vector>

namespace ffrt {

// The formats an audio codec offers: a WAVEFORMATEX for each row of the
// table that its encoder accepts, with the block alignment and extra
// bytes the encoder gives for it, in the table's order. Built on first
// use (by opening the encoder once per row) and kept; empty for a codec
// that is not the catalogue's.
const std::vector<wmrt::media_type> &audio_codec_formats(const audio_codec &codec);

} // namespace ffrt

#endif
