// The writer (IWMWriter) with its header information (IWMHeaderInfo3). It
// records everything it is given; EndWriting turns the record into a file
// the reader can open.
#include "internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim::detail {
namespace {

// A separate COM object with its own reference count, tied to its writer only by the index of the
// shared record. name_ is the interface it was first asked for and prefixes its operation names: a
// failure set for "IWMHeaderInfo3::AddAttribute" does not hit an object obtained as IWMHeaderInfo.
class writer_header final : public IWMHeaderInfo3, public counted {
  public:
    writer_header(const std::string &name, size_t record)
        : counted(name + " (writer)"), name_(name), record_(record) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, name_, iid, out))
            return *injected;
        // The three identifiers lead to the same pointer. name_ stays as it was, so the log keeps
        // the first interface's name even after a query for the other.
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMHeaderInfo3 *>(this)},
                                  {IID_IWMHeaderInfo, static_cast<IWMHeaderInfo3 *>(this)},
                                  {IID_IWMHeaderInfo3, static_cast<IWMHeaderInfo3 *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD *stream, LPCWSTR name,
                                                 WMT_ATTR_DATATYPE *type, BYTE *value,
                                                 WORD *length) override {
        if (auto injected = enter(this, name_ + "::GetAttributeByName",
                                  header_attribute_args(stream, name, value, length)))
            return *injected;
        // Rebuilds the attributes in the form header_attribute takes. The language is dropped on
        // the way, so it plays no part in the lookup.
        std::vector<attribute> list;
        for (const written_attribute &w : rec().attributes)
            list.push_back(attribute{w.stream, w.name, w.type, w.value});
        return header_attribute(list, stream, name, type, value, length);
    }

    HRESULT STDMETHODCALLTYPE AddAttribute(WORD stream, LPCWSTR name, WORD *index,
                                           WMT_ATTR_DATATYPE type, WORD language, const BYTE *value,
                                           DWORD length) override {
        if (auto injected =
                enter(this, name_ + "::AddAttribute", args(stream, name, type, language, length)))
            return *injected;
        // A null value is accepted with length 0 and recorded as an empty value.
        if (!name || (length && !value))
            return E_POINTER;
        if (rec().began)
            return NS_E_INVALID_REQUEST;
        written_attribute w;
        w.stream = stream;
        w.name = utf8(name);
        w.type = type;
        w.language = language;
        if (length)
            w.value.assign(value, value + length);
        w.length = length;
        rec().attributes.push_back(std::move(w));
        // The index is the zero-based position in the record, so the third attribute gets 2. A
        // repeated name is appended here, not replaced; finish_written_file passes them on in
        // order, and there the last one of a stream and name stays.
        if (index)
            *index = static_cast<WORD>(rec().attributes.size() - 1);
        return S_OK;
    }

  private:
    // Looked up by index at each use, because creating another writer can make the vector move its
    // records. Don't keep the reference beyond one call.
    writer_record &rec() { return the_state().writers[record_]; }

    std::string name_;
    size_t record_;
};

// The properties of one writer input: the type it takes, which the
// writer's user may change and give back with SetInputProps. Without
// that, an input takes the raw form of its stream: RGB of the video's
// geometry, 16-bit PCM at the audio format's rate and channels.
class input_props final : public IWMInputMediaProps, public counted {
  public:
    // Holds its own copy of the type. SetMediaType changes just this copy; the writer learns of it
    // when the object is passed to SetInputProps.
    explicit input_props(media_type type) : counted("IWMInputMediaProps"), type_(std::move(type)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMInputMediaProps", iid, out))
            return *injected;
        return wmrt::query_table(
            *this, iid, out,
            {{IID_IUnknown, static_cast<IWMInputMediaProps *>(this)},
             {IID_IWMMediaProps, static_cast<IWMInputMediaProps *>(this)},
             {IID_IWMInputMediaProps, static_cast<IWMInputMediaProps *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        std::string shown = type ? "block" : "null";
        // Read before get_media_type gets the pointer, so the log shows the size the caller passed
        // in.
        if (size)
            shown += ", " + render(*size);
        if (auto injected = enter(this, "IWMInputMediaProps::GetMediaType", shown))
            return *injected;
        return get_media_type(type_, type, size);
    }

    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        if (auto injected = enter(this, "IWMInputMediaProps::SetMediaType",
                                  type ? media_type_args(*type) : "null"))
            return *injected;
        if (!type)
            return E_POINTER;
        return read_media_type(type, type_);
    }

    // Null once the object is released, which SetInputProps answers with E_INVALIDARG.
    const media_type *type() const { return alive() ? &type_ : nullptr; }

  private:
    // The PCM a caller asks for, as the log shows it.
    static std::string media_type_args(const WM_MEDIA_TYPE &type) {
        // The size check keeps the copy below from reading past a short format block. Such a
        // block, like a format of another kind, is logged as plain ptr.
        if (type.formattype != WMFORMAT_WaveFormatEx || !type.pbFormat ||
            type.cbFormat < sizeof(WAVEFORMATEX))
            return "ptr";
        WAVEFORMATEX wave;
        // Copied out because pbFormat is a byte pointer with no promise of alignment. 16-bit
        // stereo PCM at 44100 Hz is then logged as 1, 44100, 2, 16, 4, 176400.
        std::memcpy(&wave, type.pbFormat, sizeof wave);
        return args(wave.wFormatTag, wave.nSamplesPerSec, wave.nChannels, wave.wBitsPerSample,
                    wave.nBlockAlign, wave.nAvgBytesPerSec);
    }

    media_type type_;
};

// Takes only the geometry, or the rate and channels, from the stream's configuration; its
// compression, bit rate and frame time are not carried into the input type.
media_type default_input_type(const stream_config_record &config) {
    if (is_video(config.type.majortype)) {
        VIDEOINFOHEADER info = video_info(config.type);
        return video_type(info.bmiHeader.biWidth, info.bmiHeader.biHeight, 24);
    }
    WAVEFORMATEX format = wave_format(config.type);
    return audio_type(format.nSamplesPerSec, format.nChannels, 16);
}

// The type input i took: the last one set, else the stream's default.
media_type input_type(const writer_record &r, size_t i) {
    // Needs a profile that is set and an i below its stream count; the callers see to both. The
    // loop runs to the end on purpose: if input 0 was set twice, the later type overwrites the
    // earlier.
    media_type type = default_input_type(r.profile->streams[i]);
    for (const written_input &set : r.inputs)
        if (set.input == i)
            type = set.type;
    return type;
}

// Takes its calls in the order SetProfile and SetOutputFilename, BeginWriting, WriteSample,
// EndWriting, with the record's began and ended flags as the guard. What it is given goes into the
// record in the_state(), not into the object, so tests can still read it after the writer is
// released.
class writer final : public IWMWriter, public counted {
  public:
    writer() : counted("IWMWriter"), owner_(next_owner_id()) {
        state &s = the_state();
        s.writers.emplace_back();
        // The record was just appended, so the last position is its index. The header objects made
        // in QueryInterface get the same one.
        record_ = s.writers.size() - 1;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMWriter", iid, out))
            return *injected;
        if (iid == IID_IUnknown || iid == IID_IWMWriter) {
            add_ref();
            *out = static_cast<IWMWriter *>(this);
            return S_OK;
        }
        // Each such query makes a new header object rather than another reference to the writer.
        // They share one record, so an attribute added through one can be read through another.
        if (iid == IID_IWMHeaderInfo3 || iid == IID_IWMHeaderInfo) {
            const char *name = iid == IID_IWMHeaderInfo3 ? "IWMHeaderInfo3" : "IWMHeaderInfo";
            *out = static_cast<IWMHeaderInfo3 *>(make<writer_header>(name, record_));
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE SetProfile(IWMProfile *profile) override {
        if (auto injected =
                enter(this, "IWMWriter::SetProfile", args(static_cast<const void *>(profile))))
            return *injected;
        if (!profile)
            return E_POINTER;
        if (rec().began)
            return NS_E_INVALID_REQUEST;
        const profile_record *snapshot = profile_of(profile);
        if (!snapshot)
            return E_INVALIDARG;
        // Stores a copy, so streams added to the caller's profile later don't reach this writer.
        rec().profile = *snapshot;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetOutputFilename(const WCHAR *name) override {
        if (auto injected = enter(this, "IWMWriter::SetOutputFilename", args(name)))
            return *injected;
        if (!name)
            return E_POINTER;
        if (rec().began)
            return NS_E_INVALID_REQUEST;
        rec().file_name = utf8(name);
        // As a real writer opens its output: the file exists from here on,
        // unreadable until writing ends.
        add_file(rec().file_name).complete = false;
        return S_OK;
    }

    // Inputs are numbered by position in the profile, from 0, not by stream number. Each call
    // makes a new object holding a copy of the current type, so editing it has no effect until
    // SetInputProps.
    HRESULT STDMETHODCALLTYPE GetInputProps(DWORD input, IWMInputMediaProps **props) override {
        if (props)
            *props = nullptr;
        if (auto injected = enter(this, "IWMWriter::GetInputProps", args(input)))
            return *injected;
        if (!props)
            return E_POINTER;
        const writer_record &r = rec();
        // Without a profile there are no inputs yet: that is a request made too early, while a
        // number beyond the last stream is a bad argument.
        if (!r.profile)
            return NS_E_INVALID_REQUEST;
        if (input >= r.profile->streams.size())
            return E_INVALIDARG;
        *props = make<input_props>(input_type(r, input));
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetInputProps(DWORD input, IWMInputMediaProps *props) override {
        if (auto injected = enter(this, "IWMWriter::SetInputProps",
                                  args(input, static_cast<const void *>(props))))
            return *injected;
        writer_record &r = rec();
        if (r.began)
            return NS_E_INVALID_REQUEST;
        if (!r.profile || input >= r.profile->streams.size())
            return E_INVALIDARG;
        // The cast gives null for a null props as well as for an object of another class, so one
        // test covers both, along with a released object.
        auto *ours = dynamic_cast<input_props *>(props);
        if (!ours || !ours->type())
            return E_INVALIDARG;
        // Appended, not replaced, so the record shows each change in order; input_type picks the
        // last.
        r.inputs.push_back(written_input{input, *ours->type()});
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE BeginWriting() override {
        if (auto injected = enter(this, "IWMWriter::BeginWriting", ""))
            return *injected;
        writer_record &r = rec();
        // Guarantees what the later steps rely on without testing again: WriteSample and
        // finish_written_file use r.profile directly and need it set.
        if (r.began || !r.profile || r.profile->streams.empty() || r.file_name.empty())
            return NS_E_INVALID_REQUEST;
        r.began = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE EndWriting() override {
        if (auto injected = enter(this, "IWMWriter::EndWriting", ""))
            return *injected;
        writer_record &r = rec();
        // Refusing a second call means the file is built once per writer.
        if (!r.began || r.ended)
            return NS_E_INVALID_REQUEST;
        r.ended = true;
        finish_written_file(r);
        return S_OK;
    }

    // The buffer starts as size zero bytes and carries owner_, the value WriteSample hands to
    // view_buffer when the sample comes back.
    HRESULT STDMETHODCALLTYPE AllocateSample(DWORD size, INSSBuffer **sample) override {
        if (sample)
            *sample = nullptr;
        if (auto injected = enter(this, "IWMWriter::AllocateSample", args(size)))
            return *injected;
        if (!sample)
            return E_POINTER;
        *sample = make_buffer("INSSBuffer (writer)", std::vector<BYTE>(size), size, owner_);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE WriteSample(DWORD input, QWORD time, DWORD flags,
                                          INSSBuffer *sample) override {
        if (auto injected = enter(this, "IWMWriter::WriteSample",
                                  args(input, time, flags, static_cast<const void *>(sample))))
            return *injected;
        writer_record &r = rec();
        // Samples are taken only between BeginWriting and EndWriting. Later ones could not reach
        // the file, which EndWriting has already built.
        if (!r.began || r.ended)
            return NS_E_INVALID_REQUEST;
        if (input >= r.profile->streams.size())
            return E_INVALIDARG;
        buffer_view view;
        // Given the same owner_ that AllocateSample puts into its buffers. If no view results,
        // nothing is recorded.
        if (!view_buffer(sample, owner_, view))
            return E_INVALIDARG;
        written_sample w;
        w.input = input;
        w.time = time;
        w.flags = flags;
        // Copies the bytes, so the caller may refill or release the buffer after the call.
        w.data.assign(view.data, view.data + view.length);
        r.samples.push_back(std::move(w));
        return S_OK;
    }

  private:
    writer_record &rec() { return the_state().writers[record_]; }

    size_t record_ = 0;
    size_t owner_;
};

// One second is 10^7 units of 100 ns, so 0.04 s becomes 400000.
QWORD seconds_to_units(double seconds) {
    return round_units(seconds * 1e7);
}

} // namespace

IWMWriter *make_writer() {
    return make<writer>();
}

// Turns each profile stream into a reader stream and a detector stream of the same position.
// add_file replaces the unfinished entry from SetOutputFilename with a fresh one, whose complete
// flag is true by default, and this is what makes the file open.
void finish_written_file(const writer_record &r) {
    file &f = add_file(r.file_name);
    QWORD end_of_file = 0;
    const std::vector<stream_config_record> &configs = r.profile->streams;
    for (size_t i = 0; i < configs.size(); i++) {
        const stream_config_record &config = configs[i];
        stream s;
        s.number = config.number;
        s.output = static_cast<DWORD>(i);
        detector_stream d;
        d.majortype = config.type.majortype;
        double frame_seconds = 0;    // video: one frame period
        double bytes_per_second = 0; // audio: of the decoded PCM
        if (is_video(config.type.majortype)) {
            VIDEOINFOHEADER info = video_info(config.type);
            // Read when writing ends, so set_decoded_video_bit_count has effect up to the
            // EndWriting call.
            WORD bits = the_state().decoded_video_bit_count;
            s.output_type = video_type(info.bmiHeader.biWidth, info.bmiHeader.biHeight, bits,
                                       BI_RGB, info.AvgTimePerFrame);
            s.max_output_sample_size = video_info(s.output_type).bmiHeader.biSizeImage;
            frame_seconds = info.AvgTimePerFrame / 1e7;
            // A frame time of 400000 gives 25 frames per second. With 0 the division is skipped,
            // frame_rate stays empty and the samples below get no duration.
            if (info.AvgTimePerFrame > 0)
                d.frame_rate = 1e7 / static_cast<double>(info.AvgTimePerFrame);
            d.format = s.output_type.format;
        } else if (is_audio(config.type.majortype)) {
            // The samples keep the bytes they were written with, so the
            // file plays them in the input's format.
            WAVEFORMATEX format = wave_format(input_type(r, i));
            s.output_type =
                audio_type(format.nSamplesPerSec, format.nChannels, format.wBitsPerSample);
            // 16-bit stereo at 44100 Hz makes 176400 bytes per second, so a sample of 17640 bytes
            // lasts 0.1 s, or 1000000 units.
            bytes_per_second = wave_format(s.output_type).nAvgBytesPerSec;
            d.format = s.output_type.format;
        } else {
            // A stream of another kind keeps its configured type. Both rates stay 0, so its
            // samples have duration 0.
            s.output_type = config.type;
        }
        QWORD stream_end = 0;
        for (const written_sample &w : r.samples) {
            // w.input is the position in the profile, not the stream number: input 0 may well
            // belong to stream 1.
            if (w.input != i)
                continue;
            sample out;
            out.time = w.time;
            out.flags = w.flags;
            out.data = w.data;
            if (frame_seconds > 0)
                out.duration = seconds_to_units(frame_seconds);
            else if (bytes_per_second > 0)
                out.duration = seconds_to_units(w.data.size() / bytes_per_second);
            // Raises the limit to the largest sample written, so that a sample longer than the
            // computed image size still fits.
            s.max_output_sample_size =
                std::max(s.max_output_sample_size, static_cast<DWORD>(w.data.size()));
            // A maximum, because samples stay in the order they were written, and the last one
            // need not end last.
            stream_end = std::max(stream_end, out.time + out.duration);
            s.samples.push_back(std::move(out));
        }
        // Back to seconds: 50000000 units give 5.0. A stream without samples reports 0, not a
        // missing length.
        d.length = stream_end / 1e7;
        end_of_file = std::max(end_of_file, stream_end);
        f.streams.push_back(std::move(s));
        f.detector.streams.push_back(std::move(d));
    }
    for (const written_attribute &w : r.attributes)
        set_attribute(f, w.name, w.type, w.value, w.stream);
    // Set after the caller's attributes, so the computed duration replaces a file-level "Duration"
    // the caller wrote. It is the end of the longest stream.
    set_qword_attribute(f, "Duration", end_of_file);
    set_bool_attribute(f, "Seekable", TRUE);
}

} // namespace sim::detail

namespace sim {

const std::vector<writer_record> &writers() {
    return detail::the_state().writers;
}

// Points into the vector, so creating another writer can leave the pointer dangling; fetch it
// again after that.
const writer_record *last_writer() {
    const auto &list = detail::the_state().writers;
    return list.empty() ? nullptr : &list.back();
}

void set_decoded_video_bit_count(WORD bits) {
    detail::the_state().decoded_video_bit_count = bits;
}

} // namespace sim
