/*
 * Builds the bytes that come before the samples in a PCM WAVE file, for a number of sample frames
 * known beforehand. The size of the data decides the form: plain RIFF while its 32-bit sizes can
 * hold it, else RF64. Both forms share the same format chunk, and the helpers append in file
 * order, so the order of the calls is the layout.
 */
#include "wave_header.h"

namespace {

const uint64_t riff_limit = 0xFFFFFFFFu;
// 4 for "WAVE", 24 for the format chunk and 8 for the head of the data chunk.
const uint64_t wave_header_after_size = 36; // "WAVE", fmt chunk, data chunk head

// Low byte first: 44100 in 4 bytes becomes 44 AC 00 00. Bytes of the value beyond the count are
// dropped.
void put(std::vector<uint8_t> &out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void put_text(std::vector<uint8_t> &out, const char *four) {
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<uint8_t>(four[i]));
}

void put_format(std::vector<uint8_t> &out, uint32_t sample_rate, uint16_t channels,
                uint16_t bits_per_sample) {
    // Bits are rounded up to whole bytes: 24 bits take 3, 12 take 2, so 16-bit stereo has blocks
    // of 4.
    const uint32_t block = static_cast<uint32_t>(channels) * ((bits_per_sample + 7) / 8);
    put_text(out, "fmt ");
    put(out, 16, 4);
    put(out, 1, 2); // PCM
    put(out, channels, 2);
    put(out, sample_rate, 4);
    put(out, static_cast<uint64_t>(sample_rate) * block, 4);
    put(out, block, 2);
    put(out, bits_per_sample, 2);
}

} // namespace

bool wave_needs_rf64(uint64_t data_bytes) {
    // The RIFF size covers the 36 header bytes too, so 4294967259 data bytes still fit and
    // 4294967260 do not.
    return data_bytes > riff_limit - wave_header_after_size;
}

uint64_t wave_data_bytes(uint16_t channels, uint16_t bits_per_sample, uint64_t sample_frames) {
    return sample_frames * channels * ((bits_per_sample + 7u) / 8u);
}

std::vector<uint8_t> wave_header(uint32_t sample_rate, uint16_t channels, uint16_t bits_per_sample,
                                 uint64_t sample_frames) {
    const uint64_t data = wave_data_bytes(channels, bits_per_sample, sample_frames);
    std::vector<uint8_t> out;
    if (!wave_needs_rf64(data)) {
        out.reserve(44);
        put_text(out, "RIFF");
        put(out, data + wave_header_after_size, 4);
        put_text(out, "WAVE");
        put_format(out, sample_rate, channels, bits_per_sample);
        put_text(out, "data");
        put(out, data, 4);
        return out;
    }
    // RF64: the 32-bit sizes say 0xFFFFFFFF, and ds64 gives the real ones.
    const uint64_t header_bytes = 80;
    // 80 is 12 up to "WAVE", 36 for ds64 with its head, 24 for the format and 8 for the data head.
    out.reserve(header_bytes);
    put_text(out, "RF64");
    put(out, riff_limit, 4);
    put_text(out, "WAVE");
    put_text(out, "ds64");
    // Three 8-byte sizes and the 4-byte table count.
    put(out, 28, 4);
    // The first 8 bytes, the "RF64" tag and its size field, are not counted.
    put(out, header_bytes + data - 8, 8); // the RIFF size
    put(out, data, 8);
    put(out, sample_frames, 8);
    put(out, 0, 4); // no table of other chunks' sizes
    put_format(out, sample_rate, channels, bits_per_sample);
    put_text(out, "data");
    put(out, riff_limit, 4);
    return out;
}
