// One file being written: an encoder per writer input and the muxer they
// feed. The writer object drives it; it knows nothing of COM.
#ifndef TESSRA_FFMPEG_WRITE_SESSION_H
#define TESSRA_FFMPEG_WRITE_SESSION_H

#include "write/encode_audio.h"
#include "write/encode_video.h"
#include "write/mux.h"

#include <memory>
#include <string>
#include <vector>

namespace ffrt {

// What one stream of the profile asks for; exactly one of the two
// settings has its codec set.
struct stream_plan {
    video_settings video;
    audio_settings audio;
};

struct session_input {
    std::unique_ptr<video_encoder> video;
    std::unique_ptr<audio_encoder> audio;
};

struct write_session {
    std::vector<session_input> inputs; // writer input i is stream i of the file
    std::unique_ptr<muxer> mux;
    int error = 0; // the first failure of encoding or muxing
    bool finished = false;
};

// Whether every stream's encoder opens at its settings, without making a
// file.
int session_check(const std::vector<stream_plan> &plans);

// Opens the encoders, then creates the file and writes its header.
int session_begin(const std::vector<stream_plan> &plans, const std::string &path,
                  const std::vector<text_attribute> &attributes,
                  std::unique_ptr<write_session> &out);

// Whether `length` bytes are a sample the input takes: a whole frame of
// a video input, whole sample frames of an audio input.
bool session_accepts(const write_session &session, size_t input, size_t length);

// Encodes one sample of an input at `time` (100 ns units). A sample the
// input does not take is refused with AVERROR(EINVAL) and changes
// nothing; any other failure stays with the session.
int session_write(write_session &session, size_t input, int64_t time, const uint8_t *data,
                  size_t length);

// Drains the encoders and finishes the file: the first failure of the
// whole session, or 0.
int session_end(write_session &session);

} // namespace ffrt

#endif
