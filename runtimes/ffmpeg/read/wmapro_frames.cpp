/*
 * Predicts from header fields alone how many sample frames a WMA Pro decoder would give for a
 * packet. wmapro_coding_of turns the format record into bit widths and limits; packet then walks
 * the blocks, joins a frame split across two of them through frame_bits, has frame read its header
 * and lets give turn the outcome into an output entry. Sequence number, loss, skip, trims and the
 * saved partial frame carry over between packets, so one object serves one stream, with packets
 * passed in stream order. After a false result that state may stand midway through a block.
 */
#include "read/wmapro_frames.h"

#include "read/wma_bits.h"

#include <algorithm>

namespace ffrt {

namespace {

// The decoder's limits.
constexpr int max_channels = 8;
constexpr int max_subframes = 32;
constexpr int min_block_size = 64;
constexpr int max_block_bits = 13;
constexpr size_t max_frame_bytes = 32768;

unsigned read16(const uint8_t *p) {
    return p[0] | p[1] << 8;
}

uint32_t read32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The sample rate picks a base exponent and two flag bits adjust it: 44100 Hz gives 11, and with
// 0x4 as the masked value 10, so 1024 sample frames. Above 96000 Hz, 0x2 leads to 14, which
// wmapro_coding_of refuses.
int frame_len_bits(int sample_rate, unsigned decode_flags) {
    int bits = sample_rate <= 16000   ? 9
               : sample_rate <= 22050 ? 10
               : sample_rate <= 48000 ? 11
               : sample_rate <= 96000 ? 12
                                      : 13;
    switch (decode_flags & 0x6) {
    case 0x2:
        return bits + 1;
    case 0x4:
        return bits - 1;
    case 0x6:
        return bits - 2;
    default:
        return bits;
    }
}

} // namespace

// Makes the two runs read as one: with 10 bits in head, bit 12 is the third of tail. `k` must be
// below size(); nothing here checks it.
unsigned wmapro_frames::frame_bits::bit(size_t k) const {
    if (k < head.count)
        return bit_of(head.data, head.first + k);
    return bit_of(tail.data, tail.first + (k - head.count));
}

wmapro_coding wmapro_coding_of(const wmapro_stream &s) {
    wmapro_coding c;
    if (s.extradata.size() < 18 || s.sample_rate <= 0 || s.block_align <= 0 || s.channels <= 0)
        return c;
    const uint8_t *e = s.extradata.data();
    unsigned flags = read16(e + 14);
    uint32_t mask = read32(e + 2);
    unsigned bits_per_sample = read16(e);
    int channels = 0;
    // Clearing the lowest set bit each round counts the channels in the mask: 0x3F gives 6. An
    // empty mask falls back to the stream's own count.
    for (uint32_t m = mask; m; m &= m - 1)
        channels++;
    if (!mask)
        channels = s.channels;
    int len_bits = frame_len_bits(s.sample_rate, flags);
    // A block_align of 8192 gives 13 + 4 = 17 bits.
    c.log2_frame_size = floor_log2(static_cast<unsigned>(s.block_align)) + 4;
    c.samples_per_frame = 1 << len_bits;
    int log2_max_subframes = static_cast<int>((flags & 0x38) >> 3);
    c.max_subframes = 1 << log2_max_subframes;
    c.max_subframe_len_bit = c.max_subframes == 16 || c.max_subframes == 4;
    // With 2048 sample frames and 3 in the flag field, there are at most 8 subframes, the shortest
    // is 2048 / 8 = 256, and the length code has floor_log2(3) + 1 = 2 bits, enough for shifts 0
    // to 3.
    c.subframe_len_bits = floor_log2(static_cast<unsigned>(log2_max_subframes)) + 1;
    c.min_subframe = c.samples_per_frame / c.max_subframes;
    c.drc = (flags & 0x80) != 0;
    c.channels = channels;
    c.block_align = s.block_align;
    bool length_prefix = (flags & 0x40) != 0;
    // The fixed arrays in frame hold max_channels entries and rely on these bounds. A frame of 512
    // split 32 ways is refused too, as 16 is below min_block_size.
    c.valid = length_prefix && bits_per_sample >= 1 && bits_per_sample <= 32 &&
              c.log2_frame_size <= 25 && len_bits <= max_block_bits &&
              c.max_subframes <= max_subframes && c.min_subframe >= min_block_size &&
              channels >= 1 && channels <= max_channels && channels <= s.channels;
    return c;
}

wmapro_frames::wmapro_frames(const wmapro_coding &c) : coding_(c) {}

bool wmapro_frames::frame(const frame_bits &f, bool *more) {
    bit_reader<frame_bits> r{f, f.size()};
    const int spf = coding_.samples_per_frame, min_len = coding_.min_subframe;
    // A frame carried over may be given more bits than it has (a block
    // that ends in it); the decoder leaves them.
    size_t length = r.take(coding_.log2_frame_size);
    if (length > f.size() || length == 0)
        return false;

    // The tile header: how each channel's samples split into subframes.
    int samples[max_channels] = {}, subframes[max_channels] = {};
    bool contains[max_channels] = {};
    const int channels = coding_.channels;
    int channels_for_current = channels;
    bool fixed_layout = coding_.max_subframes == 1 || r.take(1);
    // min_channel_len is how far the least filled channel has got; a round places one subframe
    // there. If just one of two channels takes a first subframe of 1024, the minimum returns to 0
    // and the next round goes to the other channel without a flag bit.
    int min_channel_len = 0;
    do {
        for (int c = 0; c < channels; c++) {
            if (samples[c] == min_channel_len)
                contains[c] =
                    fixed_layout || channels_for_current == 1 || min_channel_len == spf - min_len
                        ? true
                        : r.take(1) != 0;
            else
                contains[c] = false;
        }
        int subframe_len = min_len;
        if (min_channel_len != spf - min_len) {
            // Also ends the loop when round after round no channel takes the subframe: the minimum
            // then falls back each time and just the bits run out.
            if (r.left() < 1)
                return false;
            int shift = 0;
            // With 16 subframes at most the code has 3 bits: a leading 0 means the whole frame, a
            // leading 1 is followed by 2 bits for shifts 1 to 4. Other layouts store the shift
            // directly.
            if (coding_.max_subframe_len_bit) {
                if (r.take(1))
                    shift = 1 + static_cast<int>(r.take(coding_.subframe_len_bits - 1));
            } else {
                shift = static_cast<int>(r.take(coding_.subframe_len_bits));
            }
            subframe_len = shift < 31 ? spf >> shift : 0;
            if (subframe_len < min_len || subframe_len > spf || subframe_len <= 0)
                return false;
        }
        min_channel_len += subframe_len;
        for (int c = 0; c < channels; c++) {
            if (contains[c]) {
                if (subframes[c] >= max_subframes)
                    return false;
                samples[c] += subframe_len;
                subframes[c]++;
                if (samples[c] > spf)
                    return false;
            } else if (samples[c] <= min_channel_len) {
                // A channel passed over may now be the shortest, which moves the minimum back and
                // restarts the count of channels standing there.
                if (samples[c] < min_channel_len) {
                    channels_for_current = 0;
                    min_channel_len = samples[c];
                }
                channels_for_current++;
            }
        }
    } while (min_channel_len < spf);

    // The post-processing matrix, the range gain, the trims.
    if (channels > 1 && r.take(1) && r.take(1))
        for (int i = 0; i < channels * channels; i++)
            r.take(4);
    if (coding_.drc)
        r.take(8);
    if (r.take(1)) {
        // For 2048 sample frames this is 12 bits, so a trim can reach 4095 and exceed the frame;
        // give handles that case.
        int trim_bits = floor_log2(static_cast<unsigned>(spf * 2));
        if (r.take(1))
            trim_start_ = static_cast<int>(r.take(trim_bits));
        if (r.take(1))
            trim_end_ = static_cast<int>(r.take(trim_bits));
    } else {
        trim_start_ = trim_end_ = 0;
    }
    // The frame's last bit says whether another follows, so the header has to end before it.
    if (r.over || r.at >= length)
        return false;
    *more = f.bit(length - 1) != 0;
    return true;
}

// Runs once for each decoder call, even one that decoded nothing. The first decoded frame clears
// skip_ without output. Trims of 512 and 256 leave 1280 of 2048 sample frames; a trim that takes
// all that remains drops the frame. Both trims are zeroed here so that they can't reach a later
// call.
void wmapro_frames::give(bool decoded, bool timed, std::vector<wma_frame> &out) {
    bool got = decoded && !skip_;
    if (decoded)
        skip_ = false;
    int samples = got ? coding_.samples_per_frame : 0;
    if (trim_start_) {
        if (trim_start_ < samples)
            samples -= trim_start_;
        else
            got = false;
        trim_start_ = 0;
    }
    if (trim_end_) {
        if (trim_end_ < samples)
            samples -= trim_end_;
        else
            got = false;
        trim_end_ = 0;
    }
    if (got)
        out.push_back(wma_frame{samples, timed, 0});
}

bool wmapro_frames::packet(const uint8_t *data, size_t size, std::vector<wma_frame> &out) {
    out.clear();
    const size_t block = static_cast<size_t>(coding_.block_align);
    const int length_bits = coding_.log2_frame_size;
    bool first_call = true;
    for (size_t at = 0; at < size; at += block) {
        if (size - at < block) {
            // Too short a block: the decoder fails the call, and the rest
            // of the packet is dropped.
            loss_ = true;
            return true;
        }
        const byte_bits b{data + at};
        const size_t bits = block * 8;
        bit_reader<byte_bits> r{b, bits};

        // The block's header, and the frame it finishes.
        unsigned sequence = r.take(4);
        r.take(2);
        size_t carried = r.take(length_bits);
        if (r.over)
            return false;
        // The number wraps at 16, so 0 rightly follows 15. While loss_ is already set, any number
        // is accepted as the new start.
        if (!loss_ && ((sequence_ + 1) & 0xF) != sequence)
            loss_ = true;
        sequence_ = sequence;
        bool done = false, decoded = false;
        if (carried > 0) {
            // A carry-over that fills the block leaves no room for a frame of its own, so the loop
            // below is skipped.
            if (carried >= r.left()) {
                carried = r.left();
                done = true;
            }
            if (!loss_) {
                // Bits that finish a frame make sense only after a saved start. The size is
                // counted in whole bytes from the first saved byte, including the saved_first_
                // bits before the frame.
                if (saved_ != saved::partial ||
                    (saved_first_ + saved_count_ + carried + 7) / 8 > max_frame_bytes)
                    return false;
                frame_bits f;
                f.head = bit_run{saved_bytes_.data(), saved_first_, saved_count_};
                f.tail = bit_run{b.data, r.at, carried};
                bool more = false;
                if (!frame(f, &more))
                    return false;
                decoded = true;
                saved_ = saved::decoded;
            }
            // The carried bits are stepped over after a loss too, since the block's own frames
            // start behind them.
            r.at += carried;
        }
        if (loss_) {
            saved_ = saved::none;
            loss_ = false;
        }
        // This call uses up the packet's time even when it gives no frame, so later frames stay
        // untimed.
        give(decoded, first_call, out);
        first_call = false;

        // One frame a call while the block holds whole ones; the rest
        // starts the frame the next block finishes.
        while (!done) {
            decoded = false;
            size_t left = r.left();
            size_t length = 0;
            if (left > static_cast<size_t>(length_bits)) {
                // Reads the length on a copy, because frame reads it again from the frame's first
                // bit.
                bit_reader<byte_bits> peek = r;
                length = peek.take(length_bits);
            }
            if (length > 0 && length <= left) {
                if (((r.at & 7) + length + 7) / 8 > max_frame_bytes)
                    return false;
                frame_bits f;
                f.head = bit_run{b.data, r.at, length};
                bool more = false;
                if (!frame(f, &more))
                    return false;
                decoded = true;
                saved_ = saved::decoded;
                r.at += length;
                done = !more;
            } else {
                done = true;
            }
            // Whatever is left is kept from its containing byte on: at bit 100 the copy starts at
            // byte 12 with saved_first_ 4. It is copied because `data` belongs to the caller and
            // the next block may come in another packet.
            if (done && r.left() > 0) {
                size_t from = r.at >> 3;
                saved_bytes_.assign(b.data + from, b.data + block);
                saved_first_ = r.at & 7;
                saved_count_ = r.left();
                saved_ = saved::partial;
            }
            give(decoded, false, out);
        }
    }
    return true;
}

} // namespace ffrt
