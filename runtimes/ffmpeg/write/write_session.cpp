/*
 * Runs one output file from opened encoders to finished muxer. session_begin opens an encoder per
 * plan and then the muxer over their contexts; session_write sends each sample to its input's
 * encoder, whose packets reach the muxer through take_packet; session_end flushes the encoders and
 * finishes the file. An input's index doubles as its stream index in the muxer. The first encoding
 * or muxing failure is kept in the session and ends further encoding.
 */
#include "write/write_session.h"

#include "recorded_rate.h"

namespace ffrt {
namespace {

// The context behind a packet_sink's opaque pointer. Callers build it on the stack, so a sink is
// good only for the call it is passed to.
struct input_sink {
    muxer *mux;
    int stream;
};

int take_packet(void *opaque, AVPacket *pkt) {
    auto *sink = static_cast<input_sink *>(opaque);
    return mux_write(*sink->mux, sink->stream, pkt);
}

int open_input(const stream_plan &plan, session_input &input) {
    if (plan.video.codec)
        return video_encoder_open(plan.video, input.video);
    if (plan.audio.codec)
        return audio_encoder_open(plan.audio, input.audio);
    return AVERROR(EINVAL);
}

// Pushes one entry per input in input order, which is what makes input i stream i. Every input
// must already be open: one without a video encoder is taken to have an audio one. Audio has no
// frame rate and passes 0/1.
std::vector<mux_stream> file_streams(const write_session &session) {
    std::vector<mux_stream> streams;
    for (const session_input &input : session.inputs) {
        if (input.video)
            streams.push_back({input.video->enc_ctx.get(), input.video->settings.codec->fourcc,
                               rate_of_frame_duration(input.video->settings.frame_duration)});
        else
            streams.push_back({input.audio->enc_ctx.get(), input.audio->settings.codec->format_tag,
                               AVRational{0, 1}});
    }
    return streams;
}

int flush_input(session_input &input, const packet_sink &sink) {
    if (input.video)
        return video_flush(*input.video, sink);
    return audio_flush(*input.audio, sink);
}

} // namespace

int session_check(const std::vector<stream_plan> &plans) {
    if (plans.empty())
        return AVERROR(EINVAL);
    for (const stream_plan &plan : plans) {
        // Scoped to one pass of the loop, so no trial encoder is kept.
        codec_context_ptr enc_ctx;
        int result = AVERROR(EINVAL);
        if (plan.video.codec)
            result = video_encoder_context_open(plan.video, enc_ctx);
        else if (plan.audio.codec)
            result = audio_encoder_context_open(plan.audio, enc_ctx);
        if (result < 0)
            return result;
    }
    return 0;
}

int session_begin(const std::vector<stream_plan> &plans, const std::string &path,
                  const std::vector<text_attribute> &attributes,
                  std::unique_ptr<write_session> &out) {
    out.reset();
    if (plans.empty())
        return AVERROR(EINVAL);
    auto session = std::make_unique<write_session>();
    session->inputs.resize(plans.size());
    for (size_t i = 0; i < plans.size(); i++) {
        int result = open_input(plans[i], session->inputs[i]);
        if (result < 0)
            return result;
    }
    // Comes after the encoders because the stream list needs their opened contexts; an encoder
    // that fails to open therefore returns before any file is made.
    int result = mux_open(path, file_streams(*session), attributes, session->mux);
    if (result < 0)
        return result;
    out = std::move(session);
    return 0;
}

bool session_accepts(const write_session &session, size_t input, size_t length) {
    if (input >= session.inputs.size())
        return false;
    const session_input &in = session.inputs[input];
    if (in.video)
        return video_input_bit_count(in.video->settings, length) != 0;
    // With a block alignment of 4, 4096 bytes pass and 4098 do not. A length of 0 passes too.
    return length % audio_input_block_align(in.audio->settings) == 0;
}

int session_write(write_session &session, size_t input, int64_t time, const uint8_t *data,
                  size_t length) {
    // Tested before anything else, so after a failure every later write returns that same error.
    // The refusal below leaves session.error alone, and the session stays usable.
    if (session.error < 0)
        return session.error;
    if (session.finished || !session_accepts(session, input, length))
        return AVERROR(EINVAL);
    session_input &in = session.inputs[input];
    input_sink target = {session.mux.get(), static_cast<int>(input)};
    packet_sink sink = {take_packet, &target};
    int result = in.video ? video_encode(*in.video, data, length, time, sink)
                          : audio_encode(*in.audio, data, length, time, sink);
    if (result < 0)
        session.error = result;
    return result;
}

int session_end(write_session &session) {
    if (session.finished)
        return session.error;
    // Set before flushing, so a second call returns the stored result without flushing or
    // finishing again.
    session.finished = true;
    for (size_t i = 0; i < session.inputs.size() && session.error == 0; i++) {
        input_sink target = {session.mux.get(), static_cast<int>(i)};
        packet_sink sink = {take_packet, &target};
        int result = flush_input(session.inputs[i], sink);
        if (result < 0)
            session.error = result;
    }
    // Runs even when an earlier step failed and the flush loop was cut short. Its own failure is
    // recorded only if there was none before, so the first one is what the caller gets.
    int result = mux_finish(*session.mux);
    if (result < 0 && session.error == 0)
        session.error = result;
    return session.error;
}

} // namespace ffrt
