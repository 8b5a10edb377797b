// The synchronous reader (IWMSyncReader) with its header information and
// output properties. One position is shared by all streams: SetRange moves
// every stream to its first sample at or after the start.
#include "internal.h"

#include <cstring>

namespace sim::detail {

// What a reader shares with the header views it hands out. Being held by shared pointer, it
// outlives the reader if a header is still in use, and a Close is seen by them at once.
struct reader_state {
    // Index of this reader's entry in the state's readers.
    size_t record = 0;
    // Identifier taken at construction and passed along with the sample buffers this reader makes.
    size_t owner = 0;
    std::shared_ptr<const file> opened; // null while closed
    std::vector<size_t> next;           // per stream: index of its next sample
    // Exclusive end time of the current range; empty means reading goes on to the last sample.
    std::optional<QWORD> range_end;
    // Runs parallel to next: both are indexed by the stream's position in the file, not by its
    // number.
    std::vector<WMT_STREAM_SELECTION> selected;

    // Fetched by index each time, since making another reader appends to the vector and may move
    // the entries.
    reader_record &rec() { return the_state().readers[record]; }
    // Turns a stream number into a position in the file, or -1. A file must be open, so callers
    // test opened first.
    int stream_index(WORD number) const {
        for (size_t i = 0; i < opened->streams.size(); i++)
            if (opened->streams[i].number == number)
                return static_cast<int>(i);
        return -1;
    }
    // Goes from an output number back to a stream position, or -1. If two streams had the same
    // output, the first would be found.
    int output_index(DWORD output) const {
        for (size_t i = 0; i < opened->streams.size(); i++)
            if (output_of(i) == output)
                return static_cast<int>(i);
        return -1;
    }
    // A stream with no output of its own uses its position: the second stream, at index 1, is then
    // output 1.
    DWORD output_of(size_t index) const {
        return opened->streams[index].output.value_or(static_cast<DWORD>(index));
    }
};

namespace {

using state_ptr = std::shared_ptr<reader_state>;

// Attribute lookup shared by the reader's and the writer's header views.
HRESULT answer_attribute(const std::vector<attribute> &list, WORD *stream, LPCWSTR name,
                         WMT_ATTR_DATATYPE *type, BYTE *value, WORD *length) {
    // A null value is not an error, as it asks for the length only.
    if (!stream || !name || !type || !length)
        return E_POINTER;
    std::string wanted = utf8(name);
    for (const attribute &a : list) {
        // Both the stream number and the name must match exactly, including case. The first match
        // in the list decides.
        if (a.stream != *stream || a.name != wanted)
            continue;
        // Lengths travel in a WORD, so a larger value cannot be described: 65536 bytes would be
        // cast to 0.
        if (a.value.size() > 0xFFFF)
            return ASF_E_BUFFERTOOSMALL;
        WORD needed = static_cast<WORD>(a.value.size());
        *type = a.type;
        // The type has been set by now, so a caller asking only for the length learns both at
        // once.
        if (!value) {
            *length = needed;
            return S_OK;
        }
        // Reports the length needed without copying anything, so the caller can retry with a
        // larger buffer.
        if (*length < needed) {
            *length = needed;
            return ASF_E_BUFFERTOOSMALL;
        }
        // An empty value may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (needed)
            std::memcpy(value, a.value.data(), needed);
        *length = needed;
        return S_OK;
    }
    return ASF_E_NOTFOUND;
}

// Runs before the arguments are checked, so null stream and length pointers are shown as text
// instead of being read. For value only its presence is shown.
std::string attribute_args(const WORD *stream, LPCWSTR name, const BYTE *value,
                           const WORD *length) {
    return (stream ? render(*stream) : std::string("null")) + ", " + render(name) + ", " +
           (value ? "value" : "null") + ", " + (length ? render(*length) : std::string("null"));
}

// View of the open file's attributes. It keeps the reader's state and not the file, so it follows
// the reader through Close and a later Open.
class reader_header final : public IWMHeaderInfo, public counted {
  public:
    explicit reader_header(state_ptr s) : counted("IWMHeaderInfo (reader)"), state_(std::move(s)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMHeaderInfo", iid, out))
            return *injected;
        return wmrt::query_table(*this, iid, out,
                                 {{IID_IUnknown, static_cast<IWMHeaderInfo *>(this)},
                                  {IID_IWMHeaderInfo, static_cast<IWMHeaderInfo *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD *stream, LPCWSTR name,
                                                 WMT_ATTR_DATATYPE *type, BYTE *value,
                                                 WORD *length) override {
        if (auto injected = enter(this, "IWMHeaderInfo::GetAttributeByName",
                                  attribute_args(stream, name, value, length)))
            return *injected;
        // Tested at each call, because the header can be obtained before Open and kept past Close.
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        return answer_attribute(state_->opened->attributes, stream, name, type, value, length);
    }

  private:
    state_ptr state_;
};

// Holds its own media type. SetMediaType works on that one and leaves the file, which the reader
// sees as const, as it was.
class output_props final : public IWMOutputMediaProps, public counted {
  public:
    explicit output_props(media_type type)
        : counted("IWMOutputMediaProps"), type_(std::move(type)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMOutputMediaProps", iid, out))
            return *injected;
        return wmrt::query_table(
            *this, iid, out,
            {{IID_IUnknown, static_cast<IWMOutputMediaProps *>(this)},
             {IID_IWMMediaProps, static_cast<IWMOutputMediaProps *>(this)},
             {IID_IWMOutputMediaProps, static_cast<IWMOutputMediaProps *>(this)}});
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE *type, DWORD *size) override {
        std::string shown = type ? "block" : "null";
        if (size)
            shown += ", " + render(*size);
        if (auto injected = enter(this, "IWMOutputMediaProps::GetMediaType", shown))
            return *injected;
        return get_media_type(type_, type, size);
    }

    HRESULT STDMETHODCALLTYPE SetMediaType(WM_MEDIA_TYPE *type) override {
        if (auto injected = enter(this, "IWMOutputMediaProps::SetMediaType",
                                  args(static_cast<const void *>(type))))
            return *injected;
        return read_media_type(type, type_);
    }

  private:
    media_type type_;
};

// Reads samples from a file registered in the state. Apart from Open, the methods that work on
// streams need an open file, and Open resets positions, selection and range.
class reader final : public IWMSyncReader, public counted {
  public:
    reader() : counted("IWMSyncReader"), state_(std::make_shared<reader_state>()) {
        state &s = the_state();
        // The entry is added first so that its index is the last one. It is not removed when the
        // reader goes away, which keeps the indexes of other readers right.
        s.readers.emplace_back();
        state_->record = s.readers.size() - 1;
        state_->owner = next_owner_id();
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        if (auto injected = enter_query(this, "IWMSyncReader", iid, out))
            return *injected;
        if (iid == IID_IUnknown || iid == IID_IWMSyncReader) {
            add_ref();
            *out = static_cast<IWMSyncReader *>(this);
            return S_OK;
        }
        // Allowed while closed, since the header view checks for an open file itself. The profile
        // below needs the file to be made at all, so it is refused then.
        if (iid == IID_IWMHeaderInfo) {
            *out = static_cast<IWMHeaderInfo *>(make<reader_header>(state_));
            return S_OK;
        }
        if (iid == IID_IWMProfile) {
            if (!state_->opened)
                return NS_E_INVALID_REQUEST;
            *out = make_file_profile(state_->opened);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    SIM_REFCOUNTED

    HRESULT STDMETHODCALLTYPE Open(const WCHAR *name) override {
        if (auto injected = enter(this, "IWMSyncReader::Open", args(name)))
            return *injected;
        if (!name)
            return E_POINTER;
        // One file at a time: Close has to come before another Open.
        if (state_->opened)
            return NS_E_INVALID_REQUEST;
        auto &files = the_state().files;
        auto found = files.find(utf8(name));
        // A file that is still incomplete is treated like one that does not exist.
        if (found == files.end() || !found->second->complete)
            return NS_E_FILE_NOT_FOUND;
        state_->opened = found->second;
        size_t count = state_->opened->streams.size();
        // Both vectors take one entry per stream, so the later indexing by stream position stays
        // in bounds. Reading begins at the first sample with the streams switched on and no end.
        state_->next.assign(count, 0);
        state_->selected.assign(count, WMT_ON);
        state_->range_end.reset();
        state_->rec().file_name = found->first;
        state_->rec().open = true;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Close() override {
        // Counted before enter and before the check for an open file, so failed calls count as
        // well.
        state_->rec().close_calls++;
        if (auto injected = enter(this, "IWMSyncReader::Close", ""))
            return *injected;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        // Drops only this reader's share of the file; profiles made from it hold their own.
        // Positions and selection are left behind, as the next Open overwrites them.
        state_->opened.reset();
        state_->rec().open = false;
        return S_OK;
    }

    // Moves the streams and sets where reading stops. Start 50 with duration 100 ends at 150, and
    // a sample at 150 is no longer delivered. Duration 0 means no end.
    HRESULT STDMETHODCALLTYPE SetRange(QWORD start, LONGLONG duration) override {
        if (auto injected = enter(this, "IWMSyncReader::SetRange", args(start, duration)))
            return *injected;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        if (duration < 0)
            return E_INVALIDARG;
        const file &f = *state_->opened;
        for (size_t i = 0; i < f.streams.size(); i++) {
            const std::vector<sample> &samples = f.streams[i].samples;
            // Finds the first sample not before start. With times 0, 40 and 80 and start 50, k
            // ends at 2. If no sample is late enough, k equals the sample count and the stream
            // reads as finished.
            size_t k = 0;
            while (k < samples.size() && samples[k].time < start)
                k++;
            state_->next[i] = k;
        }
        // A range reaching past the largest time has no end.
        if (duration > 0 && start + static_cast<QWORD>(duration) > start)
            state_->range_end = start + static_cast<QWORD>(duration);
        else
            state_->range_end.reset();
        // Only accepted ranges get this far, so refused calls leave no entry.
        state_->rec().ranges.push_back(range_record{start, duration});
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetNextSample(WORD number, INSSBuffer **sample_out, QWORD *time,
                                            QWORD *duration, DWORD *flags, DWORD *output,
                                            WORD *stream_out) override {
        if (sample_out)
            *sample_out = nullptr;
        if (auto injected = enter(this, "IWMSyncReader::GetNextSample", args(number)))
            return *injected;
        if (!sample_out || !time || !duration || !flags)
            return E_POINTER;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        const file &f = *state_->opened;
        // Number 0 picks the stream with the earliest pending sample. The two checks below tell a
        // wrong number from having nothing left, since both give a negative index.
        int index = number ? state_->stream_index(number) : earliest();
        if (number && index < 0)
            return NS_E_INVALID_STREAM;
        if (index < 0)
            return NS_E_NO_MORE_SAMPLES;
        // Matters only for a stream asked for by number, as earliest skips those switched off.
        if (state_->selected[index] == WMT_OFF)
            return NS_E_INVALID_REQUEST;
        const std::vector<sample> &samples = f.streams[index].samples;
        // A reference, so that the increment below moves the shared position.
        size_t &next = state_->next[index];
        // The position is left alone at the end, so repeated calls give the same answer until
        // SetRange moves it or the file is opened again.
        if (next >= samples.size() ||
            (state_->range_end && samples[next].time >= *state_->range_end))
            return NS_E_NO_MORE_SAMPLES;
        const sample &s = samples[next++];
        *sample_out = make_buffer("INSSBuffer (sample)", s.data, static_cast<DWORD>(s.data.size()),
                                  state_->owner);
        *time = s.time;
        *duration = s.duration;
        *flags = s.flags;
        // Unlike the pointers checked above, output and stream_out may be null.
        if (output)
            *output = state_->output_of(index);
        if (stream_out)
            *stream_out = f.streams[index].number;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetStreamsSelected(WORD count, WORD *numbers,
                                                 WMT_STREAM_SELECTION *selections) override {
        std::string shown = render(count);
        // Runs before the null check, so the loop itself requires both arrays.
        for (WORD i = 0; numbers && selections && i < count; i++)
            shown += ", " + render(numbers[i]) + ":" + render(selections[i]);
        if (auto injected = enter(this, "IWMSyncReader::SetStreamsSelected", shown))
            return *injected;
        // A count of 0 with null arrays is accepted and changes nothing.
        if (count && (!numbers || !selections))
            return E_POINTER;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        // The numbers are checked in a pass of their own, so one unknown number leaves the whole
        // selection unchanged.
        for (WORD i = 0; i < count; i++)
            if (state_->stream_index(numbers[i]) < 0)
                return NS_E_INVALID_STREAM;
        // Entries are applied in order: if a number occurs twice, its last selection stands,
        // though both are recorded.
        for (WORD i = 0; i < count; i++) {
            state_->selected[state_->stream_index(numbers[i])] = selections[i];
            state_->rec().selections.emplace_back(numbers[i], selections[i]);
        }
        return S_OK;
    }

    // Stores the request in the reader's record; GetNextSample does not consult it when it chooses
    // or copies a sample.
    HRESULT STDMETHODCALLTYPE SetReadStreamSamples(WORD number, WINBOOL compressed) override {
        if (auto injected =
                enter(this, "IWMSyncReader::SetReadStreamSamples", args(number, compressed)))
            return *injected;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        if (state_->stream_index(number) < 0)
            return NS_E_INVALID_STREAM;
        state_->rec().read_stream_samples.emplace_back(number, compressed);
        return S_OK;
    }

    // Makes a new object from the file's type at each call, so a type set on an earlier one does
    // not show up here.
    HRESULT STDMETHODCALLTYPE GetOutputProps(DWORD output, IWMOutputMediaProps **props) override {
        if (props)
            *props = nullptr;
        if (auto injected = enter(this, "IWMSyncReader::GetOutputProps", args(output)))
            return *injected;
        if (!props)
            return E_POINTER;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        int index = state_->output_index(output);
        if (index < 0)
            return E_INVALIDARG;
        *props = make<output_props>(state_->opened->streams[index].output_type);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetOutputNumberForStream(WORD number, DWORD *output) override {
        if (auto injected = enter(this, "IWMSyncReader::GetOutputNumberForStream", args(number)))
            return *injected;
        if (!output)
            return E_POINTER;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        int index = state_->stream_index(number);
        if (index < 0)
            return NS_E_INVALID_STREAM;
        *output = state_->output_of(index);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetMaxOutputSampleSize(DWORD output, DWORD *max) override {
        if (auto injected = enter(this, "IWMSyncReader::GetMaxOutputSampleSize", args(output)))
            return *injected;
        if (!max)
            return E_POINTER;
        if (!state_->opened)
            return NS_E_INVALID_REQUEST;
        int index = state_->output_index(output);
        if (index < 0)
            return E_INVALIDARG;
        *max = state_->opened->streams[index].max_output_sample_size;
        return S_OK;
    }

  private:
    // Stream 0 asks for the next sample of any selected stream: the earliest.
    int earliest() const {
        const file &f = *state_->opened;
        int best = -1;
        // Streams switched off, used up or past the range end are skipped; if none remains, best
        // stays -1.
        for (size_t i = 0; i < f.streams.size(); i++) {
            size_t k = state_->next[i];
            if (state_->selected[i] == WMT_OFF || k >= f.streams[i].samples.size())
                continue;
            if (state_->range_end && f.streams[i].samples[k].time >= *state_->range_end)
                continue;
            // The strict comparison gives ties to the stream that comes first in the file. With
            // pending times 80, 40 and 40, index 1 wins.
            if (best < 0 ||
                f.streams[i].samples[k].time < f.streams[best].samples[state_->next[best]].time)
                best = static_cast<int>(i);
        }
        return best;
    }

    state_ptr state_;
};

} // namespace

IWMSyncReader *make_reader() {
    return make<reader>();
}

// Makes the lookup available outside this file, as answer_attribute is in the unnamed namespace.
HRESULT header_attribute(const std::vector<attribute> &list, WORD *stream, LPCWSTR name,
                         WMT_ATTR_DATATYPE *type, BYTE *value, WORD *length) {
    return answer_attribute(list, stream, name, type, value, length);
}

std::string header_attribute_args(const WORD *stream, LPCWSTR name, const BYTE *value,
                                  const WORD *length) {
    return attribute_args(stream, name, value, length);
}

} // namespace sim::detail

namespace sim {

const std::vector<reader_record> &readers() {
    return detail::the_state().readers;
}

// Null before the first reader is made. The pointer leads into the vector, so fetch it again after
// making another reader.
const reader_record *last_reader() {
    const auto &list = detail::the_state().readers;
    return list.empty() ? nullptr : &list.back();
}

} // namespace sim
