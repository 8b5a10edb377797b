// The default codec catalogue: enough of a Windows Media encoder for the
// writer and the encoder probe to run.
#include "internal.h"

namespace sim {
namespace {

media_type wmv_format(DWORD fourcc) {
    return video_type(320, 240, 24, fourcc, 333333, 300000);
}

// A WMA v2 format: the codec's 10 extra bytes and its own block alignment.
media_type wma2_format(DWORD rate, WORD channels, DWORD bytes_per_second, WORD block_align) {
    std::vector<BYTE> extra = {0x00, 0x88, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x00, 0x00, 0x00};
    return audio_type(rate, channels, 16, WAVE_FORMAT_WMAUDIO2, extra, block_align,
                      bytes_per_second);
}

} // namespace

void install_default_codecs() {
    video_codecs() = {
        {u"Windows Media Video 7", {wmv_format(FOURCC_WMV1)}},
        {u"Windows Media Video 8", {wmv_format(FOURCC_WMV2)}},
    };
    audio_codecs() = {
        {u"Windows Media Audio V2",
         {
             wma2_format(44100, 2, 16000, 5945), // 128 kbit/s
             wma2_format(44100, 2, 12000, 4459), // 96 kbit/s
             wma2_format(44100, 2, 8000, 2973),  // 64 kbit/s
             wma2_format(48000, 2, 24000, 8192), // 192 kbit/s
             wma2_format(22050, 2, 4000, 1486),  // 32 kbit/s
             wma2_format(44100, 1, 6000, 2230),  // 48 kbit/s mono
         }},
    };
}

} // namespace sim
