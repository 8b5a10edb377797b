/*
 * Writes a synthetic clip through the library's wm_ calls and reads it back with ffprobe, so that
 * a test can compare the two. The writer feeds generated pictures and tone samples in interleaved
 * steps and keeps a record of what the library accepted. The probes turn ffprobe's text output
 * into streams, packet times and tags, sharing the small line, field and number parsers. A failed
 * ffprobe run yields whatever was gathered before it, so an empty result can mean failure as well
 * as absence.
 */
#include "write_host.h"

#include "media_tools.h"
#include "tone.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

const std::vector<named_text> &write_texts() {
    // write_file picks these rows by position, 0 to 5, so a new order here needs the same order
    // there. The second column differs where FFmpeg shows an ASF attribute under another key, such
    // as Author as artist.
    static const std::vector<named_text> texts = {
        {"Title", "Title", "A moving picture"},
        {"Author", "artist", "tessra's tests"},
        {"Copyright", "Copyright", "(c) nobody"},
        {"Description", "comment", "Gradients, a square, and a tone"},
        {"WM/Genre", "genre", "Test"},
        {"WM/Year", "WM/Year", "2024"},
    };
    return texts;
}

// Returns the picture bottom-up, the form handed to wm_video_write, and optionally the same
// picture top-down in three bytes per pixel for comparison. At height 48, picture row 0 lands in
// DIB row 47. Each pixel gets three colour bytes, so bytes_per_pixel must be at least 3.
std::vector<uint8_t> host_frame(int width, int height, int bytes_per_pixel, int index,
                                std::vector<uint8_t> *top_down) {
    const double pi = 3.14159265358979323846;
    std::vector<uint8_t> dib(static_cast<size_t>(width) * height * bytes_per_pixel, 0);
    if (top_down)
        top_down->assign(static_cast<size_t>(width) * height * 3, 0);
    // The square moves 3 pixels a frame and wraps before leaving the picture: at width 64 it has
    // 48 positions and is back at 0 on frame 16. Up to width 16 the divisor is 1, which holds it
    // at 0 and avoids a modulo by zero or less.
    int square = (index * 3) % (width > 16 ? width - 16 : 1);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // Each wave stays within 38 to 218, so the casts to a byte cannot overflow and the
            // square's 235 stands out everywhere.
            double b = 128 + 90 * std::sin(2 * pi * (x + 2 * index) / 64.0);
            double g = 128 + 90 * std::cos(2 * pi * (y - index) / 48.0);
            double r = 128 + 90 * std::sin(2 * pi * (x + y + 3 * index) / 80.0);
            if (x >= square && x < square + 16 && y >= height / 4 && y < height / 4 + 16)
                b = g = r = 235;
            uint8_t bgr[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                              static_cast<uint8_t>(r)};
            // Row y of the picture is row height - 1 - y of the DIB.
            uint8_t *p = &dib[(static_cast<size_t>(height - 1 - y) * width + x) * bytes_per_pixel];
            std::copy(bgr, bgr + 3, p);
            if (bytes_per_pixel == 4)
                p[3] = 0x5A; // the X byte is not looked at
            if (top_down)
                std::copy(bgr, bgr + 3, &(*top_down)[(static_cast<size_t>(y) * width + x) * 3]);
        }
    }
    return dib;
}

// Result in decibels: buffers whose bytes all differ by 1 give about 48.1. Buffers of different
// sizes, or empty ones, give 0. Identical ones give 99, since a zero sum would otherwise be a
// divisor.
double psnr(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) {
        double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

written write_file(const std::string &path, const write_request &q) {
    written w;
    const char *error = nullptr;
    wm_handle *h =
        wm_create(path.c_str(), &error, q.fourcc, q.width, q.height, q.bits_per_pixel, q.frame_rate,
                  q.video_bitrate, q.format_tag, q.sample_rate, q.channels, 16, q.audio_bitrate);
    if (error)
        w.error = error;
    if (!h)
        return w;
    w.created = true;
    if (q.attributes) {
        const std::vector<named_text> &t = write_texts();
        wm_set_title(h, t[0].text.c_str());
        wm_set_author(h, t[1].text.c_str());
        wm_set_copyright(h, t[2].text.c_str());
        wm_set_description(h, t[3].text.c_str());
        wm_set_genre(h, t[4].text.c_str());
        wm_set_year(h, t[5].text.c_str());
    }
    // A zero width means no video and a zero sample rate no audio.
    int64_t frames = q.width ? std::llround(q.seconds * q.frame_rate) : 0;
    int64_t samples = q.sample_rate ? std::llround(q.seconds * q.sample_rate) : 0;
    int bytes_per_pixel = (q.bits_per_pixel + 7) / 8;
    // With video there is one step per frame. Audio alone goes in steps of 3000 sample frames or
    // slightly more: 44100 make 14 steps of 3150. The minimum of 1 keeps the division below valid.
    int64_t buffers = frames ? frames : std::max<int64_t>(1, samples / 3000);
    for (int64_t k = 0; k < buffers; k++) {
        if (k < frames) {
            std::vector<uint8_t> picture;
            std::vector<uint8_t> dib =
                host_frame(q.width, q.height, bytes_per_pixel, static_cast<int>(k), &picture);
            if (wm_video_write(h, dib.data()) == 1) {
                w.frames++;
                // Kept only on acceptance, so pictures[n] is the n-th frame the library took, not
                // the n-th offered.
                w.pictures.push_back(std::move(picture));
            } else {
                w.refused_writes++;
            }
        }
        // The end is computed from the total, so rounding never accumulates and the last step ends
        // exactly at samples: 100 over 8 steps ends at 12, 25, 37, 50 and so on. A refused write
        // leaves sample_frames unchanged, so the next step offers that span again with its own.
        int64_t end = samples * (k + 1) / buffers;
        int64_t count = end - w.sample_frames;
        if (samples && count > 0) {
            std::vector<int16_t> pcm =
                tone::pcm(static_cast<int>(q.sample_rate), static_cast<int>(q.channels),
                          w.sample_frames, count);
            if (wm_audio_write(h, pcm.data(), static_cast<int32_t>(count)) == 1)
                w.sample_frames += count;
            else
                w.refused_writes++;
        }
    }
    w.closed = wm_close(h);
    return w;
}

namespace {

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// An empty field in the middle is kept, but one after a final comma is dropped, so callers check
// the count. A non-empty line gives at least one field.
std::vector<std::string> fields_of(const std::string &line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, ','))
        fields.push_back(field);
    return fields;
}

// Base 0 lets one parser take decimal fields and ffprobe's hexadecimal codec tags: 0x0161 gives
// 353. Missing values become 0.
int64_t number(const std::string &text) {
    return text.empty() || text == "N/A" ? 0 : std::strtoll(text.c_str(), nullptr, 0);
}

} // namespace

std::vector<probed_stream> probe_streams(const std::string &path) {
    std::vector<probed_stream> streams;
    std::string out;
    // nk=0 keeps the key names, so fields are matched by name and their order doesn't matter.
    if (!media::run({"ffprobe", "-v", "error", "-show_entries",
                     "stream=codec_type,codec_name,codec_tag,width,height,sample_rate,channels,"
                     "bit_rate",
                     "-of", "csv=p=0:nk=0", path},
                    &out))
        return streams;
    for (const std::string &line : lines_of(out)) {
        probed_stream s;
        for (const std::string &field : fields_of(line)) {
            size_t eq = field.find('=');
            std::string key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "codec_type")
                s.type = value;
            else if (key == "codec_name")
                s.codec = value;
            else if (key == "codec_tag")
                s.codec_tag = static_cast<uint32_t>(number(value));
            else if (key == "width")
                s.width = static_cast<int>(number(value));
            else if (key == "height")
                s.height = static_cast<int>(number(value));
            else if (key == "sample_rate")
                s.sample_rate = static_cast<int>(number(value));
            else if (key == "channels")
                s.channels = static_cast<int>(number(value));
            else if (key == "bit_rate")
                s.bit_rate = number(value);
        }
        streams.push_back(s);
    }
    // Keeps the stream listing from being parsed as packets.
    out.clear();
    if (!media::run({"ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts,flags",
                     "-of", "csv=p=0", path},
                    &out))
        return streams;
    for (const std::string &line : lines_of(out)) {
        std::vector<std::string> f = fields_of(line);
        // Packet lines carry no keys, so position decides: stream index, time, flags. The index
        // addresses streams directly, which relies on ffprobe listing them in index order.
        size_t index = static_cast<size_t>(number(f.at(0)));
        if (f.size() < 3 || index >= streams.size())
            continue;
        // FFmpeg's ASF demuxer counts time in milliseconds, so pts needs no conversion.
        streams[index].packet_ms.push_back(number(f[1]));
        streams[index].key.push_back(f[2].find('K') != std::string::npos);
    }
    return streams;
}

std::vector<std::pair<std::string, std::string>> probe_tags(const std::string &path) {
    std::vector<std::pair<std::string, std::string>> tags;
    std::string out;
    if (!media::run(
            {"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path},
            &out))
        return tags;
    for (const std::string &line : lines_of(out)) {
        // TAG:key=value
        size_t colon = line.find(':'), eq = line.find('=');
        // Splits at the first colon and first equals sign, so values may contain either:
        // TAG:WM/Year=2024 gives WM/Year and 2024. Continuation lines of a multi-line value are
        // skipped if they lack this shape.
        if (colon == std::string::npos || eq == std::string::npos || eq < colon)
            continue;
        tags.emplace_back(line.substr(colon + 1, eq - colon - 1), line.substr(eq + 1));
    }
    return tags;
}

// Truncates to 100 ns units first, then rounds to the nearest millisecond. At 30 fps, frame 2 is
// 666666 units, which gives 67. The rate must not be zero.
int64_t frame_ms(int64_t index, double rate) {
    uint64_t units = static_cast<uint64_t>(index) * 10000000u;
    auto time = static_cast<int64_t>(static_cast<double>(units) / rate);
    return (time + 5000) / 10000;
}
