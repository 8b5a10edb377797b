// The media detector (IMediaDet behind CLSID_MediaDet): a file's streams
// with their coded media types, the average frame rate the file gives,
// and each stream's length on the reader's clock, measured from its last
// packets (a seek near the end), not from the header's rounded duration.
// Video lengths come from the packets alone, with no decoder; audio ones
// from the decoded frames of the last seconds, as a sample frame count
// needs the codec's frame lengths.
#include "read/detector.h"
#include "clock.h"
#include "memory_blocks.h"
#include "object.h"
#include "read/audio_source.h"
#include "read/file_description.h"
#include "read/input_file.h"
#include "read/media_file.h"
#include "read/video_source.h"
#include "utf.h"
#include "wmsdk/results.h"

#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace ffrt {
namespace {

// The last packets are looked for from 2 s before the header's end, then
// from ever earlier (x4) points, then from the start.
constexpr int64_t back_step = 2 * clock_rate;
constexpr int max_attempts = 12;

wmrt::media_type coded_type(const media_stream &s) {
    if (s.video) {
        REFERENCE_TIME per_frame = 0;
        if (s.frame_rate.num > 0 && s.frame_rate.den > 0)
            per_frame = av_rescale(clock_rate, s.frame_rate.den, s.frame_rate.num);
        return wmrt::video_type(s.width, s.height, 24, s.codec_tag, per_frame,
                                static_cast<DWORD>(std::min<int64_t>(s.bit_rate, UINT32_MAX)));
    }
    return wmrt::audio_type(static_cast<DWORD>(s.sample_rate),
                            static_cast<WORD>(std::min(s.channels, 0xFFFF)), 16,
                            static_cast<WORD>(s.codec_tag), {}, 0,
                            static_cast<DWORD>(std::min<int64_t>(s.bit_rate / 8, UINT32_MAX)));
}

// Seconds from the clock's origin to the end of the stream's last frame,
// found from the packets after ever earlier starting points.
std::optional<double> video_length(const media_file &file, const media_stream &s) {
    std::unique_ptr<video_source> v;
    if (video_source::open(file.path, s.index, s.frame_rate, s.lead, file.origin, false, v) < 0)
        return std::nullopt;
    // A timestamp far past the header's play duration is damage.
    int64_t limit = damage_limit(file.duration);
    int64_t end_time = file.duration - std::max<int64_t>(file.origin, 0);
    int64_t last = -1;
    for (int attempt = 0;; attempt++) {
        int64_t from = attempt < max_attempts ? end_time - (back_step << (2 * attempt)) : 0;
        last = v->last_frame_time(from, limit);
        if (last >= 0 || from <= 0)
            break;
    }
    int64_t period = v->frame_period();
    if (s.frame_rate.num > 0 && s.frame_rate.den > 0)
        period = av_rescale(clock_rate, s.frame_rate.den, s.frame_rate.num);
    if (last < 0)
        return std::nullopt;
    return static_cast<double>(last + period) / clock_rate;
}

std::optional<double> audio_length(const media_file &file, const media_stream &s) {
    std::unique_ptr<audio_source> a;
    if (audio_source::open(file.path, s.index, s.origin, a) < 0)
        return std::nullopt;
    int64_t end_time = file.duration - std::max<int64_t>(s.origin, 0);
    int64_t end = -1;
    for (int attempt = 0;; attempt++) {
        int64_t from_time = attempt < max_attempts ? end_time - (back_step << (2 * attempt)) : 0;
        int64_t from = std::max<int64_t>(0, av_rescale(from_time, a->rate(), clock_rate));
        end = a->end_from(from);
        if (end >= 0 || from == 0)
            break;
    }
    if (end < 0)
        return std::nullopt;
    return static_cast<double>(end) / a->rate();
}

class detector final : public IMediaDet, public object {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IMediaDet *>(this)},
                                  {IID_IMediaDet, static_cast<IMediaDet *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE put_Filename(BSTR name) override {
        if (!name)
            return E_POINTER;
        std::string path = wmrt::path_of(name);
        // The descriptor of a reader that has the file open, if one has;
        // held so that measuring each stream needs none of its own.
        std::shared_ptr<const input_file> input = input_file::open(path);
        std::shared_ptr<const media_file> file = input ? file_description(path, *input) : nullptr;
        if (!file)
            return E_FAIL;
        input_ = std::move(input);
        file_ = std::move(file);
        lengths_.assign(file_->streams.size(), std::nullopt);
        measured_.assign(file_->streams.size(), false);
        current_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_OutputStreams(LONG *count) override {
        if (!count)
            return E_POINTER;
        if (!file_)
            return E_UNEXPECTED;
        *count = static_cast<LONG>(file_->streams.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_CurrentStream(LONG index) override {
        if (!file_)
            return E_UNEXPECTED;
        if (index < 0 || static_cast<size_t>(index) >= file_->streams.size())
            return E_INVALIDARG;
        current_ = index;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_StreamMediaType(AM_MEDIA_TYPE *type) override {
        if (!type)
            return E_POINTER;
        const media_stream *s = current();
        if (!s)
            return E_UNEXPECTED;
        return wmrt::fill_am_media_type(coded_type(*s), type, co_task_mem_alloc);
    }

    HRESULT STDMETHODCALLTYPE get_FrameRate(double *rate) override {
        if (!rate)
            return E_POINTER;
        const media_stream *s = current();
        if (!s)
            return E_UNEXPECTED;
        if (!s->video || s->frame_rate.num <= 0 || s->frame_rate.den <= 0)
            return E_FAIL;
        *rate = av_q2d(s->frame_rate);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_StreamLength(double *length) override {
        if (!length)
            return E_POINTER;
        const media_stream *s = current();
        if (!s)
            return E_UNEXPECTED;
        if (!measured_[current_] && s->readable) {
            lengths_[current_] = s->video ? video_length(*file_, *s) : audio_length(*file_, *s);
            measured_[current_] = true;
        }
        if (!lengths_[current_])
            return E_FAIL;
        *length = *lengths_[current_];
        return S_OK;
    }

  private:
    const media_stream *current() const {
        if (!file_ || current_ < 0 || static_cast<size_t>(current_) >= file_->streams.size())
            return nullptr;
        return &file_->streams[current_];
    }

    std::shared_ptr<const input_file> input_;
    std::shared_ptr<const media_file> file_;
    std::vector<std::optional<double>> lengths_;
    std::vector<bool> measured_;
    LONG current_ = 0;
};

} // namespace

IMediaDet *make_detector() {
    return new (std::nothrow) detector();
}

} // namespace ffrt
