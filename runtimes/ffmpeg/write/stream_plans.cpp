#include "write/stream_plans.h"

#include "clock.h"

namespace ffrt {
namespace {

// The longest frame time taken: one frame a minute. FFmpeg's ASF muxer
// keeps an index entry of 24 bytes for every second of the file, so a few
// frames a month apart would cost gigabytes when the file is finished.
constexpr REFERENCE_TIME longest_frame_duration = 60 * clock_rate;

// The video format's geometry is the frames' (a positive height: the
// writer takes bottom-up DIBs), its frame time their spacing.
bool plan_video(const stream_record &stream, video_settings &video) {
    if (stream.type.formattype != WMFORMAT_VideoInfo ||
        stream.type.format.size() < sizeof(VIDEOINFOHEADER))
        return false;
    VIDEOINFOHEADER info = wmrt::video_info(stream.type);
    video.codec = find_video_codec(info.bmiHeader.biCompression);
    video.width = info.bmiHeader.biWidth;
    video.height = info.bmiHeader.biHeight;
    video.frame_duration = info.AvgTimePerFrame;
    video.bit_rate = stream.bitrate ? stream.bitrate : info.dwBitRate;
    video.quality = static_cast<int>(stream.quality);
    video.max_key_frame_spacing = stream.max_key_frame_spacing;
    return video.codec && video.width > 0 && video.height > 0 && video.frame_duration > 0 &&
           video.frame_duration <= longest_frame_duration;
}

// The audio format's rate and channels are the PCM's until the input is
// given another type; its own bit rate is the coding's.
bool plan_audio(const stream_record &stream, audio_settings &audio) {
    if (stream.type.formattype != WMFORMAT_WaveFormatEx ||
        stream.type.format.size() < sizeof(WAVEFORMATEX))
        return false;
    WAVEFORMATEX format = wmrt::wave_format(stream.type);
    audio.codec = find_audio_codec(format.wFormatTag);
    audio.sample_rate = static_cast<int>(format.nSamplesPerSec);
    audio.channels = format.nChannels;
    audio.bit_rate = format.nAvgBytesPerSec ? int64_t{format.nAvgBytesPerSec} * 8 : stream.bitrate;
    audio.input_rate = audio.sample_rate;
    audio.input_channels = audio.channels;
    audio.input_bits = 16;
    return audio.codec && audio.sample_rate > 0 && audio.channels > 0 && audio.bit_rate > 0;
}

} // namespace

bool plan_streams(const std::vector<stream_record> &streams, std::vector<stream_plan> &plans) {
    plans.assign(streams.size(), stream_plan{});
    for (size_t i = 0; i < streams.size(); i++) {
        bool planned = streams[i].type.majortype == WMMEDIATYPE_Video
                           ? plan_video(streams[i], plans[i].video)
                           : plan_audio(streams[i], plans[i].audio);
        if (!planned)
            return false;
    }
    return true;
}

} // namespace ffrt
