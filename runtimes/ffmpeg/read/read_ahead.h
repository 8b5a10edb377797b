// A video stream read with the frames after this one demuxed and decoded
// ahead: while the host copies the frame it has and the picture is
// converted, a thread of the stream's own reads on. The calls are the video
// source's, made one at a time from the host's thread, and give what the
// source gives: the same frames, the same pictures and the same times.
//
// The source is used by one thread at a time. Reading ahead starts when a
// picture is asked for (a stream read for its times only is never decoded
// ahead), holds at most two frames, and stops at the end of the stream and
// before a move that none of the frames it holds is the target of: the
// move then goes to the source as without it. The thread lives as long as
// the stream and is joined before the source is destroyed.
#ifndef TESSRA_FFMPEG_READ_AHEAD_H
#define TESSRA_FFMPEG_READ_AHEAD_H

#include "read/video_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace ffrt {

class read_ahead {
  public:
    // Reads `source` with `budget` threads at most (video_thread_budget):
    // with 1, every call runs on the caller's thread, the conversion too.
    read_ahead(std::unique_ptr<video_source> source, int budget);
    ~read_ahead();
    read_ahead(const read_ahead &) = delete;
    read_ahead &operator=(const read_ahead &) = delete;

    // As the video source's.
    size_t image_size() const;
    int64_t frame_period() const;
    int next_time(int64_t *time);
    void picture(uint8_t *image);
    void move(int64_t time);

    struct state;

  private:
    std::unique_ptr<state> state_;
};

} // namespace ffrt

#endif
