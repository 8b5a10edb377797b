/*
 * Plays a host of the wm_ calls with a script drawn from the fuzzer's bytes, and aborts through
 * host_fault when an answer falls outside what is accepted here. Each step picks a call, then its
 * arguments; the media buffers are sized from what the info calls report when reading, and from
 * the creation arguments when writing. Those arguments therefore travel with the handle in a
 * held_handle, next to the counts of what has been written. host_drive mixes opens, creates,
 * closes, reads, writes and codec list queries over three slots, while the single steps can also
 * be called on their own.
 */
#include "host_calls.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Buffers larger than this, or frames of more rows, are not worth a
// fuzzer's time; the calls that would need them are skipped.
constexpr int64_t largest_buffer = 2 << 20;
// Needed beside the byte limit: a width or bit count of 0 makes a frame of 0 bytes however many
// rows it has.
constexpr int64_t most_rows = 1 << 14;

// Matched as whole texts by known_message, so a wording changed in the library has to change here
// too, or the run aborts.
const char *const open_messages[] = {
    "Invalid input filename",      "Could not create reader",
    "Could not open file",         "Could not get info from file",
    "Could not QI for IWMProfile", "GetStreamCount on IWMProfile failed",
    "File not supported",          "Could not set sample range",
};

const char *const create_messages[] = {
    "Invalid output filename",
    "Failed to Create WMWriter",
    "Could not create Profile Manager",
    "Could not create empty profile",
    "AddVideoStream failed",
    "AddAudioStream failed",
    "Failed to set profile",
    "Failed to set output filename",
};

// Compares the characters and not the pointers, so it does not matter where the library keeps its
// text. N comes from the array itself, so a list can grow without a count to update.
template <size_t N> bool known_message(const char *message, const char *const (&list)[N]) {
    for (const char *known : list)
        if (std::strcmp(message, known) == 0)
            return true;
    return false;
}

// A failed open or create leaves a fixed message, or none when COM could
// not be had; a handle comes with none.
template <size_t N>
void check_message(const char *call, wm_handle *handle, const char *error,
                   const char *const (&list)[N]) {
    // The callers set the message to "sentinel" before the call, so this also catches a success
    // that does not reset it to null.
    if (handle && error)
        host_fault(std::string(call) + " gave a handle and the message " + error);
    // Null passes here. A "sentinel" left in place does not, as it is in neither list.
    if (!handle && error && !known_message(error, list))
        host_fault(std::string(call) + " gave an unknown message");
}

// A heap block of exactly `size` bytes (so that the sanitizer sees every
// byte past it), filled with a sentinel.
struct host_buffer {
    explicit host_buffer(size_t size)
        : size(size), bytes(static_cast<uint8_t *>(std::malloc(size))) {
        // malloc(0) may return null without having failed, so null is a fault only for a size
        // above 0.
        if (!bytes && size)
            host_fault("out of memory in the host");
        if (size)
            std::memset(bytes, 0xA5, size);
    }
    ~host_buffer() { std::free(bytes); }
    // A copy would free the same block a second time.
    host_buffer(const host_buffer &) = delete;
    host_buffer &operator=(const host_buffer &) = delete;

    // Compares with the constructor's fill, so the two 0xA5 values must stay equal.
    bool untouched() const {
        for (size_t i = 0; i < size; i++)
            if (bytes[i] != 0xA5)
                return false;
        return true;
    }

    size_t size;
    uint8_t *bytes;
};

// The product of two sizes, held at INT64_MAX; -1 when either is negative
// (no size at all).
int64_t size_product(int64_t a, int64_t b) {
    // Tested first so that a -1 from an inner product passes through an outer one and is not
    // multiplied into a size.
    if (a < 0 || b < 0)
        return -1;
    // Dividing finds the overflow without causing it, and a of 0 is kept from the division. For
    // example, two sizes of 2147483647 still fit when multiplied, but that product times 4 comes
    // back as INT64_MAX, which the callers' limits then turn away.
    if (a != 0 && b > INT64_MAX / a)
        return INT64_MAX;
    return a * b;
}

// Favours the places where an index goes wrong: the start, both sides of the end and the top of
// the 32-bit range. With a known_count of 10, case 1 gives 6 to 9, case 2 gives 10 to 13 and case
// 3 gives 0 to 9.
uint32_t choose_index(fuzz_input &in, uint32_t known_count) {
    switch (fuzz_pick(in, 6)) {
    case 0:
        return fuzz_u8(in) % 8;
    case 1:
        // The smaller modulus for short streams keeps the result from wrapping below 0: a count of
        // 2 gives 1 or 0.
        return known_count ? known_count - 1 - fuzz_u8(in) % (known_count < 4 ? known_count : 4)
                           : 0;
    case 2:
        return known_count + fuzz_u8(in) % 4;
    case 3:
        return known_count ? fuzz_u32(in) % known_count : 0;
    case 4:
        return UINT32_MAX - fuzz_u8(in) % 4;
    default:
        return fuzz_u32(in);
    }
}

// Asks for the format before each read and starts from zeros, so values that the info call leaves
// alone describe an empty frame.
void video_read(wm_handle *handle) {
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    wm_video_info(handle, &width, &height, &bits, &frames, &rate);
    // Widened before the sign is changed, because the negation of INT32_MIN does not fit in 32
    // bits. A height of -48 means 48 rows.
    int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
    // A row of a negative width is no row at all, unless it holds no bytes.
    int64_t row = int64_t{width} * ((int64_t{bits} + 7) / 8);
    // Rows are packed without padding: 5 pixels of 24 bits take 15 bytes. The row product stays
    // within 64 bits for any 32-bit width and depth, but multiplying by the rows may not, hence
    // size_product.
    int64_t bytes = size_product(row, rows);
    if (bytes < 0 || bytes > INT32_MAX) {
        // The library refuses such frames without writing anything.
        host_buffer sentinel(1);
        int32_t result = wm_video_read(handle, sentinel.bytes);
        if (result != 0 || !sentinel.untouched())
            host_fault("wm_video_read gave a frame of " + std::to_string(width) + " x " +
                       std::to_string(height) + " x " + std::to_string(bits) +
                       " bits: " + std::to_string(result));
        return;
    }
    if (bytes > largest_buffer || rows > most_rows)
        return;
    // A frame of 0 bytes also gets here and is still read, with an empty block.
    host_buffer frame(static_cast<size_t>(bytes));
    int32_t result = wm_video_read(handle, frame.bytes);
    if (result != 0 && result != 1)
        host_fault("wm_video_read returned " + std::to_string(result));
}

// Mixes counts that a host would use with 0, -1 to -256, the 256 largest values and raw bits.
// audio_read uses it for each count, host_write_step for about one in eight.
int32_t choose_frames(fuzz_input &in) {
    switch (fuzz_pick(in, 6)) {
    case 0:
        return 1 + fuzz_u8(in);
    case 1:
        return 1 + fuzz_u16(in) % 20000;
    case 2:
        return 0;
    case 3:
        return -1 - fuzz_u8(in);
    case 4:
        return INT32_MAX - fuzz_u8(in);
    default:
        return static_cast<int32_t>(fuzz_u32(in));
    }
}

void audio_read(fuzz_input &in, wm_handle *handle) {
    wm_wave_format format;
    std::memset(&format, 0, sizeof format);
    uint32_t samples = 0;
    wm_audio_info(handle, &format, &samples);
    int32_t frames = choose_frames(in);
    // Multiplied in 64 bits: 2147483647 frames of 4 bytes would overflow 32.
    int64_t bytes = static_cast<int64_t>(frames) * format.nBlockAlign;
    // Such a request has to return 0 and write nothing. One sentinel byte is enough to show a
    // write, and spares allocating the size asked for.
    if (frames <= 0 || bytes > INT32_MAX) {
        host_buffer sentinel(1);
        int32_t result = wm_audio_read(handle, sentinel.bytes, frames);
        if (result != 0 || !sentinel.untouched())
            host_fault("wm_audio_read of " + std::to_string(frames) + " frames returned " +
                       std::to_string(result));
        return;
    }
    if (bytes > largest_buffer)
        return;
    host_buffer pcm(static_cast<size_t>(bytes));
    int32_t result = wm_audio_read(handle, pcm.bytes, frames);
    // A read gives the full count, 0 or -1; a partial count is a fault.
    if (result != frames && result != 0 && result != -1)
        host_fault("wm_audio_read of " + std::to_string(frames) + " frames returned " +
                   std::to_string(result));
}

using get_text_fn = int32_t(WM_CALL *)(wm_handle *, char *);
using set_text_fn = int32_t(WM_CALL *)(wm_handle *, const char *);
// get_attribute and set_attribute pick from these tables with a literal 6, which must change along
// with the number of entries.
const get_text_fn get_text[] = {wm_get_title,       wm_get_author, wm_get_copyright,
                                wm_get_description, wm_get_genre,  wm_get_year};
const set_text_fn set_text[] = {wm_set_title,       wm_set_author, wm_set_copyright,
                                wm_set_description, wm_set_genre,  wm_set_year};

void get_attribute(fuzz_input &in, wm_handle *handle) {
    // The buffer's fill has no zero byte in it, so a terminator found below was written by the
    // call.
    host_buffer text(256);
    int32_t result = get_text[fuzz_pick(in, 6)](handle, reinterpret_cast<char *>(text.bytes));
    if (result != 0 && result != 1)
        host_fault("a text attribute read returned " + std::to_string(result));
    if (!std::memchr(text.bytes, 0, text.size))
        host_fault("a text attribute read left its buffer unterminated");
    // A failed read must still leave an empty string, so that a host that ignores the result
    // prints nothing.
    if (result == 0 && text.bytes[0] != 0)
        host_fault("a failed text attribute read left a text");
}

void set_attribute(fuzz_input &in, wm_handle *handle) {
    set_text_fn store = set_text[fuzz_pick(in, 6)];
    std::string text;
    switch (fuzz_pick(in, 4)) {
    case 0:
        if (store(handle, nullptr) != 0)
            host_fault("a null text was stored");
        return;
    case 1:
        // Lengths of 250 to 260 fall on both sides of the 256 that bounds the result below.
        text.assign(static_cast<size_t>(fuzz_range(in, 250, 260)), 'a' + fuzz_u8(in) % 26);
        break;
    default:
        // The text may contain zero bytes; the callee gets a C string and sees it end at the first
        // one.
        text = fuzz_text(in, 300);
        break;
    }
    int32_t units = store(handle, text.c_str());
    if (units < 0 || units > 256)
        host_fault("a text store returned " + std::to_string(units));
}

} // namespace

// Does not return, and callers count on that: host_buffer would otherwise go on to fill a null
// block.
void host_fault(const std::string &what) {
    std::fprintf(stderr, "host check failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

// About one set in eight is wild, with raw 32-bit sizes for video and audio alike; the others stay
// small enough that writes fit the buffer limit. Both codecs and the frame rate are drawn the same
// way in either case.
create_args choose_create_args(fuzz_input &in, const std::vector<uint32_t> &video_codecs,
                               const std::vector<uint32_t> &audio_codecs) {
    create_args a = {};
    // Used-up input reads as 0 and so counts as wild, with sizes that are then all 0.
    bool wild = fuzz_pick(in, 8) == 0;
    // A quarter of the choices give 0, a quarter raw bits and half a known id. An empty list falls
    // back to raw bits, since fuzz_pick needs at least one alternative.
    auto codec = [&](const std::vector<uint32_t> &known) -> uint32_t {
        uint32_t choice = fuzz_pick(in, 4);
        if (choice == 0)
            return 0;
        if (choice == 1 || known.empty())
            return fuzz_u32(in);
        return known[fuzz_pick(in, static_cast<uint32_t>(known.size()))];
    };
    a.video_codec = codec(video_codecs);
    if (wild) {
        a.width = static_cast<int32_t>(fuzz_u32(in));
        a.height = static_cast<int32_t>(fuzz_u32(in));
        a.bits_per_pixel = static_cast<int32_t>(fuzz_u32(in));
    } else {
        a.width = static_cast<int32_t>(fuzz_range(in, 0, 64));
        a.height = static_cast<int32_t>(fuzz_range(in, -4, 64));
        const int32_t bits[] = {24, 32, 16, 12, 8, 0};
        a.bits_per_pixel = bits[fuzz_pick(in, 6)];
    }
    const double rates[] = {25.0,
                            29.97,
                            30000.0 / 1001.0,
                            1.0,
                            0.0,
                            -25.0,
                            1e-300,
                            1e300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    // Two more choices than there are rates: 10 and 11 both take eight raw bytes as the double,
    // which can give any value, NaN included.
    uint32_t rate_choice = fuzz_pick(in, 12);
    a.frame_rate = rate_choice < 10 ? rates[rate_choice] : fuzz_double_bits(in);
    a.video_bitrate = fuzz_bool(in) ? 0 : fuzz_u32(in);
    a.audio_codec = codec(audio_codecs);
    if (wild) {
        a.sample_rate = fuzz_u32(in);
        a.channels = fuzz_u32(in);
        a.bits_per_sample = fuzz_u32(in);
    } else {
        const uint32_t sample_rates[] = {44100, 48000, 22050, 8000, 0, 1};
        a.sample_rate = sample_rates[fuzz_pick(in, 6)];
        a.channels = static_cast<uint32_t>(fuzz_range(in, 0, 3));
        const uint32_t sample_bits[] = {16, 8, 24, 0};
        a.bits_per_sample = sample_bits[fuzz_pick(in, 4)];
    }
    a.audio_bitrate = fuzz_bool(in) ? 0 : fuzz_u32(in);
    return a;
}

void host_check_open(wm_handle *handle, const char *error) {
    check_message("wm_open", handle, error, open_messages);
}

// Presets a text that is in neither message list, so check_message notices when wm_create leaves
// the pointer alone, whether it succeeds or fails.
wm_handle *host_create(const std::string &name, const create_args &a, const char **error) {
    *error = "sentinel";
    wm_handle *handle = wm_create(name.c_str(), error, a.video_codec, a.width, a.height,
                                  a.bits_per_pixel, a.frame_rate, a.video_bitrate, a.audio_codec,
                                  a.sample_rate, a.channels, a.bits_per_sample, a.audio_bitrate);
    check_message("wm_create", handle, *error, create_messages);
    return handle;
}

// Makes one read-side call on any open handle; host_drive passes writers here too. Refusals are
// accepted, and what is judged is the range of the results and the state of the buffers.
void host_read_step(fuzz_input &in, wm_handle *handle) {
    switch (fuzz_pick(in, 8)) {
    case 0: {
        int32_t width, height, bits;
        uint32_t frames;
        double rate;
        wm_video_info(handle, &width, &height, &bits, &frames, &rate);
        break;
    }
    case 1: {
        wm_wave_format format;
        uint32_t samples;
        wm_audio_info(handle, &format, &samples);
        break;
    }
    case 2:
    case 3:
        video_read(handle);
        break;
    case 4: {
        int32_t width, height, bits;
        uint32_t frames;
        double rate;
        wm_video_info(handle, &width, &height, &bits, &frames, &rate);
        // The index may lie past the end. Either answer is accepted, since the check covers the
        // result's range and not where the seek lands.
        int32_t result = wm_video_seek(handle, choose_index(in, frames));
        if (result != 0 && result != 1)
            host_fault("wm_video_seek returned " + std::to_string(result));
        break;
    }
    case 5:
        audio_read(in, handle);
        break;
    case 6: {
        wm_wave_format format;
        uint32_t samples;
        wm_audio_info(handle, &format, &samples);
        int32_t result = wm_audio_seek(handle, choose_index(in, samples));
        if (result != 0 && result != 1)
            host_fault("wm_audio_seek returned " + std::to_string(result));
        break;
    }
    default:
        get_attribute(in, handle);
        break;
    }
}

// Returns 1 only when the library took a frame or samples of at least one byte. Attribute calls,
// skipped steps, refusals and empty media return 0.
int host_write_step(fuzz_input &in, held_handle &held) {
    const create_args &a = held.args;
    switch (fuzz_pick(in, 4)) {
    case 0:
        set_attribute(in, held.handle);
        return 0;
    case 1:
    case 2: {
        if (a.width < 0 || a.height < 0 || a.bits_per_pixel < 0)
            return 0; // no frame size a host could mean
        // Bits are rounded up to whole bytes: 64 x 64 at 24 bits is 12288 bytes. Wild sizes end at
        // INT64_MAX at most and are skipped by the limit below.
        int64_t bytes =
            size_product(size_product(a.width, a.height), (int64_t{a.bits_per_pixel} + 7) / 8);
        if (bytes > largest_buffer)
            return 0;
        host_buffer frame(static_cast<size_t>(bytes));
        // Fills the frame with the count of frames taken so far, so that successive ones differ,
        // repeating after 256. The test keeps memset from a null block.
        if (frame.size)
            std::memset(frame.bytes, static_cast<int>(held.video_frames_written & 0xFF),
                        frame.size);
        int32_t result = wm_video_write(held.handle, frame.bytes);
        if (result != 0 && result != 1)
            host_fault("wm_video_write returned " + std::to_string(result));
        held.video_frames_written += result;
        return result && frame.size;
    }
    default: {
        int32_t frames = fuzz_pick(in, 8) ? 1 + fuzz_u16(in) % 8192 : choose_frames(in);
        // Bits are rounded down here, unlike the video depth: 16 bits in 2 channels make 4 bytes a
        // frame, and fewer than 8 bits make 0.
        int64_t block = static_cast<int64_t>(a.bits_per_sample >> 3) * a.channels;
        // A negative count is sized as 0, which lets it past the limit; it is handled on its own
        // just below.
        int64_t bytes = size_product(frames < 0 ? 0 : frames, block);
        if (frames < 0) {
            host_buffer sentinel(1);
            if (wm_audio_write(held.handle, sentinel.bytes, frames) != 0)
                host_fault("wm_audio_write took a negative count");
            return 0;
        }
        if (bytes > largest_buffer)
            return 0;
        host_buffer pcm(static_cast<size_t>(bytes));
        int32_t result = wm_audio_write(held.handle, pcm.bytes, frames);
        if (result != 0 && result != 1)
            host_fault("wm_audio_write returned " + std::to_string(result));
        // Counts sample frames, not bytes or single samples, and only those of calls that
        // succeeded.
        if (result)
            held.audio_frames_written += static_cast<uint32_t>(frames);
        return result && pcm.size;
    }
    }
}

// Needs no handle. The init call runs before the getters each time, because its count decides
// which indices are outside the list.
void host_catalogue_step(fuzz_input &in) {
    uint32_t choice = fuzz_pick(in, 3);
    if (choice == 2) {
        int32_t installed = wm_encoder_installed();
        if (installed != 0 && installed != 1)
            host_fault("wm_encoder_installed returned " + std::to_string(installed));
        return;
    }
    bool video = choice == 0;
    int32_t count = video ? wm_codecs_video_init() : wm_codecs_audio_init();
    if (count < 0)
        host_fault("a codec init returned " + std::to_string(count));
    // Takes both ends of the list, their neighbours and the extremes of the type. With 3 codecs,
    // -1, INT32_MIN, 3, 4 and INT32_MAX must give no name and an id of 0, while 0 and 2 may
    // answer.
    const int32_t indices[] = {-1, INT32_MIN, 0, count - 1, count, count + 1, INT32_MAX};
    for (int32_t index : indices) {
        const char *name =
            video ? wm_codecs_video_get_name(index) : wm_codecs_audio_get_name(index);
        uint32_t id =
            video ? wm_codecs_video_get_codec_id(index) : wm_codecs_audio_get_codec_id(index);
        // With a count of 0, just the negative indices are held to be outside; for the others only
        // the length of a name is checked.
        bool outside = index < 0 || (count > 0 && index >= count);
        if (outside && (name || id))
            host_fault("a codec getter answered for index " + std::to_string(index));
        if (name && std::strlen(name) > 255)
            host_fault("a codec name is longer than 255 bytes");
        if (video && outside && wm_codecs_video_get_bpp(index) != 0)
            host_fault("wm_codecs_video_get_bpp answered outside the list");
    }
}

// Reads video and then audio from the start, and returns how much was delivered, for the caller to
// compare. Video that is too large or has a negative size is left out and counts 0 frames.
read_totals host_read_to_end(wm_handle *handle) {
    read_totals totals = {0, 0};
    int32_t width = 0, height = 0, bits = 0;
    uint32_t frames = 0;
    double rate = 0;
    wm_video_info(handle, &width, &height, &bits, &frames, &rate);
    int64_t frame_bytes = size_product(int64_t{width} * ((int64_t{bits} + 7) / 8),
                                       height < 0 ? -int64_t{height} : height);
    // The reader has one position for both streams: each is read from its
    // start, after a seek, as a host that reads one and then the other must.
    if (frame_bytes >= 0 && frame_bytes <= largest_buffer) {
        wm_video_seek(handle, 0);
        host_buffer frame(static_cast<size_t>(frame_bytes));
        // Two reads beyond the reported count let a surplus show in the total. The sum is made in
        // 64 bits so that it cannot wrap to a small number. A failed read does not end this loop.
        uint64_t reads = uint64_t{frames} + 2;
        for (uint64_t i = 0; i < reads && i < 100000; i++)
            totals.frames += wm_video_read(handle, frame.bytes) == 1;
    }
    wm_wave_format format;
    std::memset(&format, 0, sizeof format);
    uint32_t samples = 0;
    wm_audio_info(handle, &format, &samples);
    const int32_t chunk = 256;
    host_buffer pcm(static_cast<size_t>(chunk) * format.nBlockAlign);
    wm_audio_seek(handle, 0);
    // The division drops a partial chunk and the 2 adds it back with one to spare: 1000 samples
    // allow 5 reads, where 4 cover them.
    for (uint64_t i = 0; i < uint64_t{samples} / chunk + 2 && i < 1000000; i++) {
        int32_t got = wm_audio_read(handle, pcm.bytes, chunk);
        if (got != chunk && got != 0 && got != -1)
            host_fault("wm_audio_read of " + std::to_string(chunk) + " frames returned " +
                       std::to_string(got));
        if (got <= 0)
            break;
        // Grows by 256 at a time, since a shorter read is a fault, so the total is a multiple of
        // 256 and may exceed the reported samples.
        totals.samples += static_cast<uint64_t>(got);
    }
    return totals;
}

// Runs until max_steps or the end of the input. names must not be empty, and two slots may draw
// the same one, so a file can be in use through several handles at once.
void host_drive(fuzz_input &in, const std::vector<std::string> &names, bool any_name,
                int max_steps) {
    held_handle held[3];
    auto name = [&]() -> std::string {
        if (any_name && fuzz_pick(in, 8) == 0)
            return fuzz_text(in, 300);
        return names[fuzz_pick(in, static_cast<uint32_t>(names.size()))];
    };
    for (int step = 0; step < max_steps && !fuzz_empty(in); step++) {
        held_handle &h = held[fuzz_pick(in, 3)];
        uint32_t choice = fuzz_pick(in, 16);
        // Keeps null handles away from the calls below: even choices become an open and odd ones a
        // create. Choice 15 stays a codec list query, which needs no handle.
        if (!h.handle && choice >= 2 && choice < 15)
            choice = choice & 1; // an empty slot: open or create into it
        switch (choice) {
        case 0: {
            // A slot in use is left as it is, because overwriting it would lose the handle before
            // it was closed.
            if (h.handle)
                break;
            const char *error = "sentinel";
            h = held_handle{};
            h.handle = wm_open(name().c_str(), &error);
            host_check_open(h.handle, error);
            break;
        }
        case 1: {
            if (h.handle)
                break;
            const char *error = nullptr;
            h = held_handle{};
            // Kept in the slot before the create, because host_write_step sizes its buffers from
            // them later.
            h.args = choose_create_args(in, {0x31564D57, 0x32564D57}, {0x0161});
            h.handle = host_create(name(), h.args, &error);
            h.writer = h.handle != nullptr;
            break;
        }
        case 2: {
            int32_t result = wm_close(h.handle);
            // A reader must close with 1; a writer may also report 0.
            if (result != 1 && !(h.writer && result == 0))
                host_fault("wm_close returned " + std::to_string(result));
            // Empties the slot, so the handle is not closed again at the end and the next one
            // starts without old counts.
            h = held_handle{};
            break;
        }
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
            host_read_step(in, h.handle);
            break;
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            // Readers get here too, so write calls are also made on handles from wm_open.
            host_write_step(in, h);
            break;
        default:
            host_catalogue_step(in);
            break;
        }
    }
    // Closes what the script left open, so that no handle outlives the run; these results are not
    // checked.
    for (held_handle &h : held)
        if (h.handle)
            wm_close(h.handle);
}
