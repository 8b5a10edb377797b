/*
 * Makes ASF test files with the ffmpeg command and works out the pictures, samples, times and
 * packet bytes that a reader is checked against. A command starts from an argument list in a
 * forked child, and its standard output comes back through a pipe in chunks, which the functions
 * further down collect and parse. Per-packet video joins two sources: libavcodec in this process
 * counts the pictures each packet gives, the command supplies the pictures themselves, and there
 * is a result only when both totals agree. A command or file that fails shows as an empty, zero or
 * false result. The temporary directory is the state that calls share, made on first use.
 */
#include "media_tools.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/md5.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace media {

// The child's status is collected after its output has been read to the end, so a program that
// writes more than the pipe holds cannot block against a parent that is already waiting.
// `arguments` must not be empty: its first element names the program.
bool run_reading(const std::vector<std::string> &arguments,
                 const std::function<void(const uint8_t *, size_t)> &take) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return false;
    pid_t child = fork();
    if (child < 0) {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        return false;
    }
    if (child == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        // Standard input on /dev/null reads as ended at once, so a program cannot stop to wait for
        // typed input.
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDERR_FILENO);
        dup2(null, STDIN_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        // The pointers borrow the strings of `arguments`, which stay alive in the child until exec
        // replaces its memory.
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails. _exit skips static destructors, which in this copy of
        // the process would remove the parent's scratch directory. The parent sees 127, as a shell
        // gives for an unknown command, and returns false.
        _exit(127);
    }
    // The parent has to drop its own write end: read reports the end only when no write end is
    // left open, so the loop below would otherwise wait forever.
    close(pipe_ends[1]);
    uint8_t chunk[1 << 16];
    for (;;) {
        // A chunk has whatever length the pipe gives, up to 64 KiB, so `take` must not expect it
        // to end at a line or a picture.
        ssize_t n = read(pipe_ends[0], chunk, sizeof chunk);
        if (n <= 0)
            break;
        take(chunk, static_cast<size_t>(n));
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal counts as failed, whatever it had written by then.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without `out` the output is still read and dropped, so the program does not stall on a full
// pipe. With it, the string is replaced even when the program fails, by what came before the
// failure.
bool run(const std::vector<std::string> &arguments, std::string *out) {
    std::string collected;
    bool ran = run_reading(arguments, [&](const uint8_t *data, size_t size) {
        if (out)
            collected.append(reinterpret_cast<const char *>(data), size);
    });
    if (out)
        *out = std::move(collected);
    return ran;
}

namespace {

// Owns one temporary directory for the object's lifetime. `path` stays empty when the directory
// could not be made, and the destructor then removes nothing.
struct scratch {
    std::string path;
    scratch() {
        std::string base = std::filesystem::temp_directory_path().string() + "/tessra-media-XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable copy that ends in a
        // null.
        std::vector<char> name(base.begin(), base.end());
        name.push_back('\0');
        if (mkdtemp(name.data()))
            path = name.data();
    }
    ~scratch() {
        if (!path.empty()) {
            // The error_code form keeps a failed removal from throwing out of the destructor.
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

// Up to ten significant digits and no trailing zeros, as command arguments: 2.0 becomes "2" and
// 0.5 stays "0.5".
std::string number(double value) {
    std::ostringstream text;
    text.precision(10);
    text << value;
    return text.str();
}

// Gives one string per output line, with several fields still joined by commas, as in "160,120".
// Blank lines and lines of just "N/A" are left out, so an index here need not be a packet or frame
// number. A failed run looks the same as no values.
std::vector<std::string> ffprobe_values(const std::string &path, const std::string &stream,
                                        const std::string &section, const std::string &entry) {
    std::string out;
    std::vector<std::string> values;
    if (!run({"ffprobe", "-v", "error", "-select_streams", stream, section, "-show_entries", entry,
              "-of", "csv=p=0", path},
             &out))
        return values;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty() && line != "N/A")
            values.push_back(line);
    return values;
}

} // namespace

// The static is built by the first call and destroyed at normal exit, so the reference stays good
// for the length of a test.
const std::string &scratch_dir() {
    static scratch dir;
    return dir.path;
}

std::string scratch_path(const std::string &name) {
    return scratch_dir() + "/" + name;
}

// The order of arguments matters to ffmpeg, whose options apply to the file named after them:
// inputs first, then encoders, filters and metadata, and the output last. A stream the recipe
// lacks adds neither input nor options. With -y an existing file is replaced.
bool make_asf(const std::string &path, const file_recipe &recipe) {
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error"};
    std::string seconds = number(recipe.seconds);
    if (recipe.video) {
        const video_recipe &v = *recipe.video;
        // The test source makes even sizes only: an odd one is scaled from
        // the next even size up.
        std::string source = "testsrc2=size=" + std::to_string(v.width + v.width % 2) + "x" +
                             std::to_string(v.height + v.height % 2) + ":rate=" + v.rate +
                             ":duration=" + seconds;
        // A 161x120 recipe makes a 162x120 source and scales it to 161x120; even sizes get no
        // filter.
        if (v.width % 2 || v.height % 2)
            source += ",scale=" + std::to_string(v.width) + ":" + std::to_string(v.height);
        a.insert(a.end(), {"-f", "lavfi", "-i", source});
    }
    if (recipe.audio) {
        const audio_recipe &s = *recipe.audio;
        // A chirp of its own in each channel.
        std::string channels = "0.5*sin(2*PI*t*(300+150*t))";
        // Channel c starts at 300 + 400c Hz, so the second at 700 and the third at 1100. The bars
        // separate the channels' expressions, and their number sets the source's channel count.
        for (int c = 1; c < s.channels; c++)
            channels += "|0.4*sin(2*PI*t*(" + std::to_string(300 + 400 * c) + "+90*t))";
        a.insert(a.end(),
                 {"-f", "lavfi", "-i",
                  "aevalsrc=" + channels + ":s=" + std::to_string(s.rate) + ":d=" + seconds});
    }
    if (recipe.video) {
        const video_recipe &v = *recipe.video;
        a.insert(a.end(), {"-c:v", v.codec, "-g", std::to_string(v.key_interval), "-b:v",
                           std::to_string(v.bit_rate)});
    }
    if (recipe.audio) {
        const audio_recipe &s = *recipe.audio;
        a.insert(a.end(), {"-c:a", s.codec, "-ac", std::to_string(s.channels), "-b:a",
                           std::to_string(s.bit_rate)});
    }
    if (recipe.hole_seconds > 0) {
        // gte gives 1 from `hole_at` on and 0 before, and dividing by TB turns seconds into
        // timestamp units. With a hole of 0.5 s at 1 s, a frame at 1.2 s is stamped 1.7 s and one
        // at 0.8 s keeps its time. The backslash keeps the comma from ending the filter.
        std::string shift =
            "PTS+gte(T\\," + number(recipe.hole_at) + ")*" + number(recipe.hole_seconds) + "/TB";
        // Without passthrough ffmpeg may repeat frames to hold a constant rate, which would fill
        // the hole again.
        if (recipe.video)
            a.insert(a.end(), {"-vf", "setpts=" + shift, "-fps_mode", "passthrough"});
        if (recipe.audio)
            a.insert(a.end(), {"-af", "asetpts=" + shift});
    }
    for (const auto &entry : recipe.metadata)
        a.insert(a.end(), {"-metadata", entry.first + "=" + entry.second});
    a.insert(a.end(), {"-f", "asf", path});
    return run(a);
}

namespace {

// The ffmpeg command's decode of the video stream `map` ("0:v:0") as
// packed BGR24 pictures of the size ffprobe gives stream `select` ("v:0").
decoded_video command_decode(const std::string &path, const std::string &select,
                             const std::string &map) {
    decoded_video video;
    std::vector<std::string> size =
        ffprobe_values(path, select, "-show_streams", "stream=width,height");
    if (size.empty() || std::sscanf(size[0].c_str(), "%d,%d", &video.width, &video.height) != 2)
        return video;
    std::string out;
    if (!run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", map, "-fps_mode",
              "passthrough", "-f", "rawvideo", "-pix_fmt", "bgr24", "-"},
             &out))
        return video;
    size_t frame = static_cast<size_t>(video.width) * video.height * 3;
    // Cuts the output into whole pictures, 57600 bytes each at 160x120, and drops a shorter rest.
    // A zero size skips the loop, which could not advance.
    for (size_t at = 0; frame && at + frame <= out.size(); at += frame)
        video.frames.emplace_back(out.begin() + at, out.begin() + at + frame);
    return video;
}

// How many pictures the decoder gives for each packet of video stream
// `nth`, decoded as the ffmpeg command decodes (one thread), with each
// packet's time in seconds. False when it cannot be decoded; `delayed` when
// the decoder holds pictures back, so that pictures do not belong to the
// packet that was fed when they came out.
bool pictures_per_packet(const std::string &path, int nth, std::vector<int> &pictures,
                         std::vector<double> &times, bool &delayed) {
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return false;
    bool ok = avformat_find_stream_info(format, nullptr) >= 0;
    int stream = -1;
    // `seen` advances only on video streams, because && stops at the type test, so `nth` counts
    // among those and not among all the streams.
    for (unsigned i = 0, seen = 0; ok && i < format->nb_streams; i++)
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            seen++ == unsigned(nth))
            stream = static_cast<int>(i);
    AVCodecContext *codec = nullptr;
    if (stream >= 0) {
        const AVStream *s = format->streams[stream];
        const AVCodec *decoder = avcodec_find_decoder(s->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        ok = codec && avcodec_parameters_to_context(codec, s->codecpar) >= 0;
        if (ok) {
            codec->pkt_timebase = s->time_base;
            codec->thread_count = 1;
            ok = avcodec_open2(codec, decoder, nullptr) >= 0;
        }
        // A decoder that declares a delay, or a stream with B-frames, may give a picture out on a
        // later packet than its own.
        delayed = ok && ((decoder->capabilities & AV_CODEC_CAP_DELAY) || codec->has_b_frames > 0);
    }
    // `ok` alone would still be true for a file that has no such stream.
    ok = ok && stream >= 0;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ok = ok && packet && frame;
    double previous = 0;
    while (ok && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == stream) {
            // The decode time stands in for a missing presentation time. A packet with neither
            // repeats the time before it, 0 at the start, so `times` and `pictures` keep the same
            // length.
            int64_t t = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            double seconds =
                t != AV_NOPTS_VALUE ? t * av_q2d(format->streams[stream]->time_base) : previous;
            previous = seconds;
            times.push_back(seconds);
            pictures.push_back(0);
            avcodec_send_packet(codec, packet);
            // Taking every picture that is ready makes room in the decoder for the next packet. A
            // packet that yields none keeps its count of 0.
            while (avcodec_receive_frame(codec, frame) == 0)
                pictures.back()++;
        }
        av_packet_unref(packet);
    }
    if (ok && !pictures.empty()) {
        // A null packet makes the decoder give up the pictures it still holds. They are counted on
        // the last packet, which keeps the total right; for a delayed stream the callers use just
        // that total and the number of packets.
        avcodec_send_packet(codec, nullptr);
        while (avcodec_receive_frame(codec, frame) == 0)
            pictures.back()++;
    }
    // These calls accept null pointers, so one way out serves every failure after the file is
    // open.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

} // namespace

decoded_video decode_video(const std::string &path) {
    return command_decode(path, "v:0", "0:v:0");
}

packet_video decode_video_packets(const std::string &path, int nth) {
    packet_video video;
    std::vector<int> pictures;
    std::vector<double> times;
    bool delayed = false;
    if (!pictures_per_packet(path, nth, pictures, times, delayed))
        return video;
    std::string n = std::to_string(nth);
    decoded_video decoded = command_decode(path, "v:" + n, "0:v:" + n);
    int made = 0;
    for (int p : pictures)
        made += p;
    // The command's pictures are the decoder's, or this reference is not.
    if (decoded.frames.empty() || static_cast<size_t>(made) != decoded.frames.size())
        return video;
    video.width = decoded.width;
    video.height = decoded.height;
    // Packets come in coding order but pictures in presentation order. With B-frames, packet times
    // 0, 0.12, 0.04, 0.08 become 0, 0.04, 0.08, 0.12.
    std::sort(times.begin(), times.end());
    if (delayed) {
        // Pictures in presentation order, one per packet or none at all.
        if (decoded.frames.size() != pictures.size())
            return video;
        video.frames = std::move(decoded.frames);
        video.times = std::move(times);
        return video;
    }
    std::vector<uint8_t> last(decoded.frames[0].size(), 0);
    size_t next = 0;
    // Counts of 1, 0, 1 with decoded pictures A and B give A, A, B. A packet with several pictures
    // keeps its last one. `next` stays in range because the counts were found to add up to the
    // number of pictures.
    for (size_t i = 0; i < pictures.size(); i++) {
        for (int p = 0; p < pictures[i]; p++)
            last = decoded.frames[next++];
        video.frames.push_back(last);
    }
    video.times = std::move(times);
    return video;
}

// Two lower-case digits per byte, 32 in all, so that a sum made here can be compared as text with
// one the command prints.
std::string md5_hex(const uint8_t *bytes, size_t size) {
    uint8_t sum[16];
    av_md5_sum(sum, bytes, size);
    std::string hex;
    char digits[3];
    for (uint8_t b : sum) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

// Takes the same steps as decode_video_packets, but ffmpeg hashes the pictures, so this process
// holds a line of text for each instead of its pixels.
packet_video_sums decode_video_packet_sums(const std::string &path, int nth) {
    packet_video_sums video;
    std::vector<int> pictures;
    std::vector<double> times;
    bool delayed = false;
    if (!pictures_per_packet(path, nth, pictures, times, delayed))
        return video;
    std::string n = std::to_string(nth);
    std::vector<std::string> size =
        ffprobe_values(path, "v:" + n, "-show_streams", "stream=width,height");
    std::string out;
    if (size.empty() || std::sscanf(size[0].c_str(), "%d,%d", &video.width, &video.height) != 2 ||
        !run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:" + n, "-fps_mode",
              "passthrough", "-pix_fmt", "bgr24", "-f", "framemd5", "-"},
             &out))
        return video;
    // Lines "stream, dts, pts, duration, size, hash"; comments start with #.
    std::vector<std::string> decoded;
    std::istringstream lines(out);
    std::string line;
    // The hash is the last 32 characters of a line, so the fields before it need no parsing.
    while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#' && line.size() > 32)
            decoded.push_back(line.substr(line.size() - 32));
    int made = 0;
    for (int p : pictures)
        made += p;
    if (decoded.empty() || static_cast<size_t>(made) != decoded.size())
        return video;
    std::sort(times.begin(), times.end());
    if (delayed) {
        if (decoded.size() != pictures.size())
            return video;
        video.sums = std::move(decoded);
        video.times = std::move(times);
        return video;
    }
    // One picture of zero bytes is built just for its sum, which stands for packets that come
    // before the first decoded picture.
    std::vector<uint8_t> black(static_cast<size_t>(video.width) * video.height * 3, 0);
    std::string last = md5_hex(black.data(), black.size());
    size_t next = 0;
    for (size_t i = 0; i < pictures.size(); i++) {
        for (int p = 0; p < pictures[i]; p++)
            last = decoded[next++];
        video.sums.push_back(last);
    }
    video.times = std::move(times);
    return video;
}

namespace {

std::vector<int16_t> decode_audio_with(const std::string &path, int channels, int stream,
                                       const std::vector<std::string> &filter) {
    std::string out;
    std::vector<int16_t> samples;
    std::vector<std::string> a = {"ffmpeg", "-nostdin", "-v",   "error",
                                  "-i",     path,       "-map", "0:a:" + std::to_string(stream)};
    // The filter goes after the input and before the output, where ffmpeg applies it to the
    // decoded sound.
    a.insert(a.end(), filter.begin(), filter.end());
    a.insert(a.end(), {"-ac", std::to_string(channels), "-f", "s16le", "-"});
    if (!run(a, &out))
        return samples;
    // Halving drops an odd last byte. The bytes are copied as they are, which relies on a
    // little-endian machine to match s16le.
    samples.resize(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

// Microseconds of a time ffprobe prints ("0.092000"), exactly.
int64_t microseconds(double seconds) {
    // Rounds, since a product such as 0.092 x 1e6 may fall just under the whole number and
    // truncation would then lose a microsecond.
    return std::llround(seconds * 1e6);
}

} // namespace

std::vector<int16_t> decode_audio(const std::string &path, int channels, int stream) {
    return decode_audio_with(path, channels, stream, {});
}

std::vector<int16_t> decode_audio_filling_holes(const std::string &path, int channels, int stream,
                                                double hole_seconds) {
    // async=1 lets aresample fill and trim to match the timestamps, and min_hard_comp is the
    // mismatch it takes to do so: at 0.1, a hole of 0.05 s is left alone.
    return decode_audio_with(path, channels, stream,
                             {"-af", "aresample=async=1:min_hard_comp=" + number(hole_seconds)});
}

std::optional<double> first_video_time(const std::string &path) {
    // This is the first packet in file order that has a presentation time, as lines of "N/A" are
    // already gone.
    std::vector<std::string> times =
        ffprobe_values(path, "v:0", "-show_packets", "packet=pts_time");
    if (times.empty())
        return std::nullopt;
    return std::atof(times[0].c_str());
}

std::optional<double> first_audio_frame_time(const std::string &path, int stream) {
    std::vector<std::string> frames = ffprobe_values(path, "a:" + std::to_string(stream),
                                                     "-show_frames", "frame=pts_time,pkt_dts_time");
    if (frames.empty())
        return std::nullopt;
    // The first frame's own time, else its packet's ("0.092000,0.092000",
    // "N/A,0.000000").
    const std::string &first = frames[0];
    // Without a comma `find` gives npos, and substr then takes the whole line as the first field.
    size_t comma = first.find(',');
    std::string pts = first.substr(0, comma);
    if (pts != "N/A" && !pts.empty())
        return std::atof(pts.c_str());
    if (comma == std::string::npos || first.compare(comma + 1, 3, "N/A") == 0)
        return std::nullopt;
    return std::atof(first.c_str() + comma + 1);
}

int64_t audio_clock_offset(const std::string &path, int rate, int stream) {
    std::optional<double> audio = first_audio_frame_time(path, stream);
    std::optional<double> video = first_video_time(path);
    // Without video the audio's own start is the origin, so the offset is 0; it is also 0 when
    // there is no audio.
    if (!audio || !video)
        return 0;
    int64_t difference = microseconds(*audio) - microseconds(*video);
    int64_t scaled = difference * rate; // microseconds x rate: far inside 64 bits
    // Audio at 0.092 s and video at 0.046 s, at 44100 Hz, give 46000 x 44100 = 2028600000: whole
    // 2028, rest 600000. Twice the rest passes a million, so the result is 2029. Division
    // truncates towards zero and the rest keeps the sign, so the reverse difference gives -2029.
    int64_t whole = scaled / 1000000, rest = scaled % 1000000;
    if (2 * std::llabs(rest) >= 1000000)
        whole += scaled < 0 ? -1 : 1;
    return whole;
}

std::vector<uint8_t> packet_bytes(const std::string &path, bool video, int index) {
    std::vector<uint8_t> bytes;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return bytes;
    // With no index asked for, FFmpeg picks the stream of this kind that it ranks best. The result
    // is negative when there is none, and the loop then reads nothing.
    int stream = av_find_best_stream(format, video ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1,
                                     -1, nullptr, 0);
    AVPacket *packet = av_packet_alloc();
    for (int seen = 0; stream >= 0 && packet && av_read_frame(format, packet) >= 0;) {
        bool ours = packet->stream_index == stream;
        // `seen` advances on this stream's packets alone, however the streams are interleaved. The
        // bytes are copied here because the unref below lets go of the packet's data.
        if (ours && seen++ == index)
            bytes.assign(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
        if (!bytes.empty())
            break;
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return bytes;
}

bool overwrite_packet(std::vector<uint8_t> &file, const std::vector<uint8_t> &packet,
                      uint8_t fill) {
    // An empty packet would match everywhere and so names no place.
    if (packet.empty())
        return false;
    auto found = std::search(file.begin(), file.end(), packet.begin(), packet.end());
    // The second search starts one byte further on, so it finds overlapping copies too. With two
    // matches it is unclear which is the packet, and the file is left as it was.
    if (found == file.end() ||
        std::search(found + 1, file.end(), packet.begin(), packet.end()) != file.end())
        return false;
    std::fill(found, found + static_cast<ptrdiff_t>(packet.size()), fill);
    return true;
}

std::vector<int> asf_streams_of(const std::string &path, const std::vector<int> &codec_ids) {
    std::vector<int> found;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.c_str(), av_find_input_format("asf"), nullptr) < 0)
        return found;
    // Codec ids are taken as the opened demuxer gives them; no packets are decoded to find them
    // out.
    for (unsigned i = 0; i < format->nb_streams; i++) {
        const int id = format->streams[i]->codecpar->codec_id;
        if (std::find(codec_ids.begin(), codec_ids.end(), id) != codec_ids.end())
            found.push_back(static_cast<int>(i));
    }
    avformat_close_input(&format);
    return found;
}

// The count takes in the directory's own entries and the descriptor opendir holds. These extras
// are the same in each call, so the difference between two calls is the change in open
// descriptors.
int open_descriptors() {
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (readdir(dir))
        count++;
    closedir(dir);
    return count;
}

// A file that cannot be opened and an empty one both give an empty vector.
std::vector<uint8_t> read_file(const std::string &path) {
    std::vector<uint8_t> bytes;
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    return bytes;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered bytes may fail to be written only at this point.
    return std::fclose(file) == 0 && ok;
}

} // namespace media
