// What the video sources of one stream of an open file find out about
// where a decode may start and where the stream ends, kept with the open
// file (input_file.h) and shared by every source of that stream: the
// detector's and the reader's during an opening, those of other handles
// on the same file, those of readers on other threads. A source keeps
// here only what it has established itself, and what it finds here is
// what it would have found: the answers are tied to the stream, its clock
// (origin and frame rate), how its decoder orders pictures and which
// packets are passed over as damage, all of which make the record's key.
#ifndef TESSRA_FFMPEG_VIDEO_STARTS_H
#define TESSRA_FFMPEG_VIDEO_STARTS_H

#include "ffmpeg.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

namespace ffrt {

class demuxer;

// How a source's packets become frames; sources that agree on all of it
// read the same times and slots from the same packets.
struct video_clock_terms {
    int64_t origin = 0;         // frame 0, in the stream's time base
    AVRational rate = {25, 1};  // the frame grid
    int lead = 0;               // packet times before the first picture
    bool per_packet = false;    // pictures in packet order
    int64_t latest = INT64_MAX; // packets later than this are passed over
};

class video_starts {
  public:
    // A start proven for a key frame (times in the stream's time base):
    // the key frame to start on, and the last packet whose picture the
    // comparison covered.
    struct proof {
        int64_t start;
        int64_t through;
    };
    std::optional<proof> proven(int64_t key_time) const;
    // Kept unless the one kept for the key frame covers as much or more.
    void keep_proven(int64_t key_time, proof found);

    // Whether a decoder made anew makes a key picture of the packet: what
    // was found for a packet of the same time and bytes, if any.
    std::optional<bool> key_picture(const AVPacket *pkt) const;
    void keep_key_picture(const AVPacket *pkt, bool key);

    // The last frame's time an end scan from `from` leaving out times past
    // `limit` found (video_source::last_frame_time), if one did.
    std::optional<int64_t> last_frame(int64_t from, int64_t limit) const;
    void keep_last_frame(int64_t from, int64_t limit, int64_t last);

  private:
    // A packet's time, size and 128-bit hash of its bytes.
    using packet_mark = std::tuple<int64_t, int, uint64_t, uint64_t>;
    static std::optional<packet_mark> mark_of(const AVPacket *pkt);

    mutable std::mutex lock_;
    std::map<int64_t, proof> proven_;
    std::map<packet_mark, bool> key_pictures_;
    std::map<std::pair<int64_t, int64_t>, int64_t> last_frames_;
};

// The record of the demuxer's stream read by these terms, made empty for
// the first source that asks; null when there is no memory for one.
std::shared_ptr<video_starts> video_starts_of(const demuxer &d, const video_clock_terms &terms);

} // namespace ffrt

#endif
