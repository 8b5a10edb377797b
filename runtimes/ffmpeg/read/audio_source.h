// The decoded audio of one stream as 16-bit interleaved PCM at the
// stream's own rate, mono or stereo (more channels are folded down to
// stereo), addressed by sample frame on the file's clock: sample frame n
// sounds at video time n / rate.
//
// Decoded frames follow one another: the first frame's timestamp places
// the stream's start on the clock (audio before the clock's origin is cut
// at the exact sample frame, audio that starts after it is preceded by
// silence), and after that a timestamp moves the sound only across a hole,
// where it runs ahead of the decoded audio by more than hole_seconds (the
// hole is filled with silence). FFmpeg stamps many decoders' frames with
// the time of the packet being fed, which runs ahead of or behind the
// decoded audio by a codec frame or two; that never drops or inserts sound.
//
// At opening the stream is indexed: for every packet, where its decoded
// audio lies. WMA v1 and v2 are indexed from their packets' superframe
// headers (wma_superframes.h), WMA Pro from its frame headers where its
// frames carry their length (wmapro_frames.h), without decoding; other
// codecs (Lossless, Voice, PCM and the rest) are decoded once. The WMA
// packets come from the file's own packet walk where the file is laid out
// plainly (audio_payload_walk.h), else from the demuxer. Sources of the same
// stream share the index while they read the same open file
// (input_file.h), as the detector's and the reader's do during an open.
//
// A move restarts a fresh decoder a few packets before the packet that
// holds its target and takes every place from the index, so that audio
// after a move is the sequential decode's audio at the same index. Hashes
// of the decoded audio of the packets just before the target tell whether
// the fresh decoder has caught up with the sequential one (decoders with a
// noise generator of their own may never do so from an arbitrary packet):
// a decoded index has them all; an index from the packets gets them as
// seeks need them, from two fresh decoders started at different packets
// that agree, or, for WMA with noise coding, by decoding the stream into
// an index at the first seek.
//
// A sequential read checks the places of an index made from the packets:
// where its decode ends a packet elsewhere than the index says (damaged
// data, a superframe ending on its last bit), it keeps the decode's own
// places from there, so that the sound never shifts, and the stream is
// decoded into an index at the next move. So it does where the demuxer's
// packets are not the index's (the clock then starts anew when the first
// packet differs): a walk's index of a file the demuxer reads otherwise
// is made anew from the demuxer's packets.
#ifndef TESSRA_FFMPEG_AUDIO_SOURCE_H
#define TESSRA_FFMPEG_AUDIO_SOURCE_H

#include "clock.h"
#include "ffmpeg.h"
#include "read/audio_index.h"
#include "read/input_file.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffrt {

// Sample frames in one buffer at most.
constexpr int audio_buffer_frames = 4096;

// How far a timestamp must run ahead of the decoded audio before the gap
// is taken for a hole, in seconds. Packet-stamped decoders (WMA Pro,
// Lossless, Voice, v1 and v2) stamp a frame up to two codec frames (at
// most 130 ms: 2 x 4,096 sample frames at 64 kHz, 2 x 512 at 8 kHz) away
// from where the frames before it end.
constexpr double hole_seconds = 0.2;

// What decoding a stream once from its first packet gives: every packet,
// the end, and where the stream starts on the clock.
struct audio_index {
    audio_packets packets;
    int64_t end = 0; // the sample frame after the last one
    int64_t origin = 0, first_pts = 0, first_frame = 0;
    bool from_packets = false; // made without decoding: places predicted
    bool walked = false;       // from the file's own packet walk, not the demuxer
    std::mutex hashes;         // guards the packets' hashes, which seeks fill in later
};

// How an index is made: from the packets where the codec allows it (read
// by the file's own packet walk where it can, or through the demuxer in
// any case), else by decoding; or by decoding in any case.
enum class audio_indexing { from_packets, from_demuxed_packets, by_decoding };

// The index of audio stream `index` of `path` made anew, as opening
// makes it (`origin` as for audio_source::open); 0 or the AVERROR.
int index_audio_stream(const std::string &path, int index, int64_t origin, audio_indexing how,
                       std::shared_ptr<const audio_index> &out);

// Keeps `made` as the index of audio stream `index` of the open file
// `file` for the clock's `origin`: a source opened on that file while it is
// open takes it instead of indexing. For tests of a read whose index is
// not its own packets'.
void keep_audio_index(const input_file &file, int index, int64_t origin,
                      std::shared_ptr<audio_index> made);

// What places a decoded frame on the clock: the stream's rate and time
// base, and where its first decoded frame lies.
struct audio_clock {
    int rate = 0;
    AVRational time_base = {1, 1000};
    int64_t first_pts = 0;   // timestamp of the first decoded frame
    int64_t first_frame = 0; // its sample frame on the clock
};

// Where the timestamp `pts` puts a decoded frame, in sample frames of the
// clock. A damaged timestamp puts it far away, but never beyond what the
// arithmetic holds.
int64_t audio_place_of(const audio_clock &c, int64_t pts);

struct audio_decode;

class audio_source {
  public:
    // Opens the audio stream `index` of `path` and indexes it; `origin` is
    // the clock's origin in 100 ns units of stream time (the first video
    // frame's time), or negative to start the clock at the stream's first
    // sample frame. 0, or the AVERROR (AVERROR_INVALIDDATA for a stream
    // that is no usable audio or whose frames cannot be converted) with
    // `out` left as it was.
    static int open(const std::string &path, int index, int64_t origin,
                    std::unique_ptr<audio_source> &out);
    ~audio_source();
    audio_source(const audio_source &) = delete;
    audio_source &operator=(const audio_source &) = delete;

    int rate() const;
    int block_align() const; // bytes of one sample frame

    // The next buffer: at most audio_buffer_frames sample frames into `out`
    // (room for that many), their count and the first one's index. 0, or
    // AVERROR_EOF at the end of the stream.
    int next_buffer(int16_t *out, int64_t *frames, int64_t *first);

    // Makes the next buffer start at sample frame `frame` of the clock.
    void move(int64_t frame);

    // The index of the last sample frame there is, plus one, when it lies
    // after `frame`; -1 when nothing lies after it.
    int64_t end_from(int64_t frame) const;

  private:
    explicit audio_source(std::unique_ptr<audio_decode> state);
    std::unique_ptr<audio_decode> state_;
};

// The packets given to audio decoders by seeks since the process started:
// from a seek's restart point up to the first buffer after it. What a seek
// costs, for tests to bound without timing anything.
uint64_t audio_seek_packets();

// Where a decoded frame goes that the frames before it would put at
// `expected` and its timestamp at `stamped` (sample frames of the clock,
// well inside 2^62): at `expected`, unless the timestamp runs ahead of it
// by a hole, more than hole_seconds and by a jump of as much since the
// last timestamp (`deviation`: how far that one was ahead, kept here), and
// by no more than ten seconds (further is damage).
int64_t audio_follow_on(int64_t expected, int64_t stamped, int rate, int64_t *deviation);

} // namespace ffrt

#endif
