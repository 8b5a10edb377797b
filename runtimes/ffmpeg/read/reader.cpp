// The synchronous reader. One position is shared by all streams, as the
// library expects: SetRange moves every stream, each to its own place (the
// nearest video frame, the exact audio sample frame). Each stream reads
// the file through a demuxer of its own, opened with its decoder and its
// samples when the stream is first asked for (its output, its sample size
// or its first sample), so a stream that is not read costs nothing and
// queues nothing, and a move is carried out only when its stream is next
// read.
#include "read/reader.h"

#include "clock.h"
#include "object.h"
#include "profile_listing.h"
#include "read/audio_source.h"
#include "read/file_description.h"
#include "read/file_profile.h"
#include "read/header_info.h"
#include "read/input_file.h"
#include "read/media_file.h"
#include "read/output_types.h"
#include "read/read_ahead.h"
#include "read/sample_buffer.h"
#include "read/thread_budget.h"
#include "read/video_source.h"
#include "utf.h"
#include "wmsdk/results.h"

#include <memory>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace ffrt {
namespace {

struct reader_stream {
    const media_stream *info = nullptr;
    bool selected = true;
    bool opened = false; // its opening was tried
    int open_error = 0;  // how it failed, an AVERROR
    std::unique_ptr<read_ahead> video;
    std::unique_ptr<audio_source> audio;
    std::shared_ptr<sample_pool> pool;
    DWORD max_size = 0;
    bool move_pending = false;
    QWORD move_to = 0;

    reader_stream() = default;
    reader_stream(reader_stream &&) = default;
    reader_stream &operator=(reader_stream &&) = delete;
    ~reader_stream() {
        // A sample the host holds and has not looked at gets its picture
        // while its source is still there; the pool outlives the reader
        // while the host holds samples of it.
        if (pool && pool->unpainted)
            pool->unpainted->paint_now();
        video.reset();
        audio.reset();
        if (pool)
            release_pool_from_reader(*pool);
    }
};

// What the reader tells the host of FFmpeg's failures, in one place: the
// host is told no more than it relies on. A stream that cannot be opened
// is not there for questions on its output (NS_E_INVALID_STREAM) and
// has no samples; a read that fails ends the stream's samples, as the end
// of the stream does.
enum class asking { output, samples };

HRESULT result_of_read_error(int error, asking what) {
    if (error >= 0)
        return S_OK;
    return what == asking::output ? wmrt::NS_E_INVALID_STREAM : NS_E_NO_MORE_SAMPLES;
}

void paint_video(void *source, BYTE *memory) {
    static_cast<read_ahead *>(source)->picture(memory);
}

// Opens the stream's source and its sample pool: 0 or the AVERROR, with
// nothing opened.
int open_stream(reader_stream &s, const media_file &file) {
    const media_stream &info = *s.info;
    if (!info.deliverable)
        return AVERROR_STREAM_NOT_FOUND;
    std::unique_ptr<read_ahead> video;
    std::unique_ptr<audio_source> audio;
    DWORD max_size = 0;
    if (info.video) {
        std::unique_ptr<video_source> source;
        int result = video_source::open(file.path, info.index, info.frame_rate, info.lead,
                                        file.origin, true, source);
        if (result < 0)
            return result;
        source->pass_over_after(damage_limit(file.duration));
        video = std::make_unique<read_ahead>(std::move(source), video_thread_budget());
        max_size = static_cast<DWORD>(video->image_size());
    } else {
        int result = audio_source::open(file.path, info.index, info.origin, audio);
        if (result < 0)
            return result;
        max_size = static_cast<DWORD>(audio_buffer_frames * audio->block_align());
    }
    s.pool = make_sample_pool(max_size);
    if (video) {
        s.pool->paint = paint_video;
        s.pool->paint_context = video.get();
    }
    s.max_size = max_size;
    s.video = std::move(video);
    s.audio = std::move(audio);
    return 0;
}

// Where an audio move is taken at most, in 100 ns units (some 14,600
// years): far beyond any stream, and within what the seek's arithmetic in
// sample frames and stream time holds.
constexpr QWORD farthest_audio_move = QWORD(1) << 62;

QWORD round_div(QWORD value, QWORD numerator, QWORD denominator) {
    return static_cast<QWORD>(
        av_rescale_rnd(static_cast<int64_t>(value), numerator, denominator, AV_ROUND_NEAR_INF));
}

// The reader, its header information and its profile are one object with
// one reference count: each interface reaches the reader's open file, and
// each answers for the others. The header and the profile tell of the file
// that is open, and refuse (NS_E_INVALID_REQUEST) while none is.
class reader final : public IWMSyncReader,
                     public IWMHeaderInfo,
                     public wmrt::profile_listing<reader>,
                     public object {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMSyncReader *>(this)},
                                  {IID_IWMSyncReader, static_cast<IWMSyncReader *>(this)},
                                  {IID_IWMHeaderInfo, static_cast<IWMHeaderInfo *>(this)},
                                  {IID_IWMProfile, static_cast<IWMProfile *>(this)}});
    }
    WMRT_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD *stream, LPCWSTR name,
                                                 WMT_ATTR_DATATYPE *type, BYTE *value,
                                                 WORD *length) override {
        return file_attribute(file_.get(), stream, name, type, value, length);
    }

    // The profile lists the file's streams; it is read-only.
    HRESULT count_profile_streams(DWORD &count) {
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        count = static_cast<DWORD>(file_->streams.size());
        return S_OK;
    }
    IWMStreamConfig *make_profile_stream(DWORD index) {
        return make_file_stream_config(file_->streams[index].number);
    }
    HRESULT STDMETHODCALLTYPE AddStream(IWMStreamConfig *) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE ReconfigStream(IWMStreamConfig *) override {
        return wmrt::NS_E_INVALID_REQUEST;
    }
    HRESULT STDMETHODCALLTYPE CreateNewStream(REFGUID, IWMStreamConfig **config) override {
        if (config)
            *config = nullptr;
        return wmrt::NS_E_INVALID_REQUEST;
    }

    HRESULT STDMETHODCALLTYPE Open(const WCHAR *name) override {
        if (!name)
            return E_POINTER;
        if (file_)
            return wmrt::NS_E_INVALID_REQUEST;
        std::string path = wmrt::path_of(name);
        struct stat status;
        if (path.empty() || stat(path.c_str(), &status) != 0)
            return wmrt::NS_E_FILE_NOT_FOUND;
        if (!S_ISREG(status.st_mode))
            return wmrt::NS_E_INVALID_DATA;
        // Held while the file is open: every stream opened later reads
        // through this descriptor and needs no other.
        std::shared_ptr<const input_file> input = input_file::open(path);
        if (!input)
            return wmrt::NS_E_FILE_OPEN_FAILED;
        std::shared_ptr<const media_file> file = file_description(path, *input);
        if (!file)
            return wmrt::NS_E_INVALID_DATA;
        input_ = std::move(input);
        file_ = file;
        streams_.clear();
        streams_.resize(file_->streams.size());
        for (size_t i = 0; i < streams_.size(); i++)
            streams_[i].info = &file_->streams[i];
        range_end_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Close() override {
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        streams_.clear();
        file_.reset();
        input_.reset();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetRange(QWORD start, LONGLONG duration) override {
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (duration < 0)
            return E_INVALIDARG;
        for (reader_stream &s : streams_) {
            s.move_pending = true;
            s.move_to = start;
        }
        QWORD end = start + static_cast<QWORD>(duration);
        range_end_ = duration > 0 && end > start ? end : 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetNextSample(WORD number, INSSBuffer **sample_out, QWORD *time,
                                            QWORD *duration, DWORD *flags, DWORD *output,
                                            WORD *stream_out) override {
        if (!sample_out)
            return E_POINTER;
        *sample_out = nullptr;
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (number == 0)
            return E_INVALIDARG; // samples of every stream in turn are not offered
        int index = stream_index(number);
        if (index < 0)
            return wmrt::NS_E_INVALID_STREAM;
        reader_stream &s = streams_[index];
        if (!s.selected)
            return wmrt::NS_E_INVALID_REQUEST;
        if (HRESULT failed = result_of_read_error(ready(s), asking::samples))
            return failed;
        sample_buffer *sample = take_sample(s.pool);
        if (!sample)
            return E_OUTOFMEMORY;
        QWORD sample_time = 0, sample_duration = 0;
        int read = s.video ? next_video(s, sample, &sample_time, &sample_duration)
                           : next_audio(s, sample, &sample_time, &sample_duration);
        if (read == 0 && range_end_ && sample_time >= range_end_)
            read = AVERROR_EOF;
        if (HRESULT failed = result_of_read_error(read, asking::samples)) {
            sample->Release();
            return failed;
        }
        *sample_out = sample;
        if (time)
            *time = sample_time;
        if (duration)
            *duration = sample_duration;
        if (flags)
            *flags = 0;
        if (output)
            *output = static_cast<DWORD>(index);
        if (stream_out)
            *stream_out = number;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD count, WORD *numbers,
                                                 WMT_STREAM_SELECTION *selections) override {
        if (count && (!numbers || !selections))
            return E_POINTER;
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        for (WORD i = 0; i < count; i++)
            if (stream_index(numbers[i]) < 0)
                return wmrt::NS_E_INVALID_STREAM;
        for (WORD i = 0; i < count; i++)
            streams_[stream_index(numbers[i])].selected = selections[i] != WMT_OFF;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetReadStreamSamples(WORD number, WINBOOL compressed) override {
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (stream_index(number) < 0)
            return wmrt::NS_E_INVALID_STREAM;
        // Only decoded samples are delivered.
        return compressed ? E_NOTIMPL : S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD output, IWMOutputMediaProps **props) override {
        if (!props)
            return E_POINTER;
        *props = nullptr;
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (output >= streams_.size())
            return E_INVALIDARG;
        reader_stream &s = streams_[output];
        if (HRESULT failed = result_of_read_error(ready(s), asking::output))
            return failed; // FFmpeg cannot decode it
        *props =
            make_output_props(s.video ? video_output_type(*s.info) : audio_output_type(*s.info));
        return *props ? S_OK : E_OUTOFMEMORY;
    }

    HRESULT STDMETHODCALLTYPE GetOutputNumberForStream(WORD number, DWORD *output) override {
        if (!output)
            return E_POINTER;
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        int index = stream_index(number);
        if (index < 0)
            return wmrt::NS_E_INVALID_STREAM;
        *output = static_cast<DWORD>(index);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD output, DWORD *max) override {
        if (!max)
            return E_POINTER;
        if (!file_)
            return wmrt::NS_E_INVALID_REQUEST;
        if (output >= streams_.size())
            return E_INVALIDARG;
        if (HRESULT failed = result_of_read_error(ready(streams_[output]), asking::output))
            return failed;
        *max = streams_[output].max_size;
        return S_OK;
    }

  private:
    // Whether the stream delivers samples, opening it at its first use: 0,
    // or the AVERROR its opening failed with.
    int ready(reader_stream &s) {
        if (!s.opened) {
            s.opened = true;
            s.open_error = open_stream(s, *file_);
        }
        return s.open_error;
    }

    int stream_index(WORD number) const {
        for (size_t i = 0; i < streams_.size(); i++)
            if (streams_[i].info->number == number)
                return static_cast<int>(i);
        return -1;
    }

    // The frame is decoded and converted when its buffer is asked for: the
    // library's measurement reads frames for their times only.
    // 0, or AVERROR_EOF at the end.
    int next_video(reader_stream &s, sample_buffer *sample, QWORD *time, QWORD *duration) {
        read_ahead &v = *s.video;
        // A sample still held gets its picture before the stream moves on.
        if (s.pool->unpainted)
            s.pool->unpainted->paint_now();
        if (s.move_pending) {
            v.move(static_cast<int64_t>(std::min<QWORD>(s.move_to, INT64_MAX)));
            s.move_pending = false;
        }
        int64_t at = 0;
        int result = v.next_time(&at);
        if (result < 0)
            return result;
        sample->set_length(static_cast<DWORD>(v.image_size()));
        sample->paint_later();
        *time = static_cast<QWORD>(at);
        *duration = static_cast<QWORD>(v.frame_period());
        return 0;
    }

    // 0, or AVERROR_EOF at the end.
    int next_audio(reader_stream &s, sample_buffer *sample, QWORD *time, QWORD *duration) {
        audio_source &a = *s.audio;
        if (s.move_pending) {
            QWORD frame = round_div(std::min<QWORD>(s.move_to, farthest_audio_move),
                                    static_cast<QWORD>(a.rate()), clock_rate);
            a.move(static_cast<int64_t>(frame));
            s.move_pending = false;
        }
        int64_t frames = 0, first = 0;
        int result = a.next_buffer(reinterpret_cast<int16_t *>(sample->memory()), &frames, &first);
        if (result < 0)
            return result;
        sample->set_length(static_cast<DWORD>(frames * a.block_align()));
        QWORD start =
            round_div(static_cast<QWORD>(first), clock_rate, static_cast<QWORD>(a.rate()));
        QWORD end =
            round_div(static_cast<QWORD>(first + frames), clock_rate, static_cast<QWORD>(a.rate()));
        *time = start;
        *duration = end - start;
        return 0;
    }

    std::shared_ptr<const input_file> input_;
    std::shared_ptr<const media_file> file_;
    std::vector<reader_stream> streams_;
    QWORD range_end_ = 0;
};

} // namespace

IWMSyncReader *make_reader() {
    return new (std::nothrow) reader();
}

} // namespace ffrt
