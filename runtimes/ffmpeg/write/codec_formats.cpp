/*
 * Opens an encoder context for each table row and turns the parameters it settles on into a wave
 * format. Each codec's list is built once, under its own flag, and handed out by reference from a
 * cache that lasts as long as the process.
 */
#include "write/codec_formats.h"

#include "write/encode_audio.h"

#include <memory>
#include <mutex>

namespace ffrt {
namespace {

wmrt::media_type audio_codec_format_of(const audio_codec &codec, const AVCodecContext &enc_ctx) {
    std::vector<BYTE> extra(enc_ctx.extradata, enc_ctx.extradata + enc_ctx.extradata_size);
    WORD channels = static_cast<WORD>(enc_ctx.ch_layout.nb_channels);
    // Rounded down from the opened context's rate, not the row's: 128000 bits per second gives
    // 16000.
    DWORD bytes_per_second = static_cast<DWORD>(enc_ctx.bit_rate / 8);
    wmrt::media_type type =
        wmrt::audio_type(static_cast<DWORD>(enc_ctx.sample_rate), channels, 16, codec.format_tag,
                         extra, static_cast<WORD>(enc_ctx.block_align), bytes_per_second);
    type.sample_size = static_cast<ULONG>(enc_ctx.block_align);
    return type;
}

std::vector<wmrt::media_type> accepted_formats(const audio_codec &codec) {
    std::vector<wmrt::media_type> formats;
    for (const audio_format &row : audio_format_rows()) {
        audio_settings settings;
        settings.codec = &codec;
        settings.sample_rate = static_cast<int>(row.sample_rate);
        settings.channels = row.channels;
        settings.bit_rate = row.bit_rate;
        codec_context_ptr enc_ctx;
        // A refused row is skipped without an error, so the list can be shorter than the table, or
        // empty.
        if (audio_encoder_context_open(settings, enc_ctx) >= 0)
            formats.push_back(audio_codec_format_of(codec, *enc_ctx));
    }
    return formats;
}

} // namespace

const std::vector<wmrt::media_type> &audio_codec_formats(const audio_codec &codec) {
    struct built {
        std::once_flag once;
        std::vector<wmrt::media_type> formats;
    };
    // A once_flag can be neither copied nor moved, so the slots form a fixed array.
    static std::unique_ptr<built[]> cache(new built[audio_codec_table_size()]);
    static const std::vector<wmrt::media_type> none;
    size_t index = audio_codec_table_index(codec);
    if (index >= audio_codec_table_size())
        return none;
    built &entry = cache[index];
    // Concurrent callers for one codec wait here; if building throws, the next call tries again.
    std::call_once(entry.once, [&] { entry.formats = accepted_formats(codec); });
    return entry.formats;
}

} // namespace ffrt
