// The sim's own machinery, shared by its parts: the one state record, the
// counted object base, the call prologue (log, liveness, injection) and
// the rendering of arguments.
#ifndef TESSRA_SIM_INTERNAL_H
#define TESSRA_SIM_INTERNAL_H

#include "sim.h"

#include "com_object.h"
#include "utf.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace sim::detail {

// A COM object handed out by the sim. It counts while its reference count
// is above 0; at 0 it stays in the registry as a shell (its payload freed
// by on_final_release) so that a late Release or call is recorded as an
// error instead of touching freed memory.
class counted : public wmrt::ref_counted {
  public:
    explicit counted(std::string kind) : kind_(std::move(kind)) {}
    ~counted() override = default;

    const std::string &kind() const { return kind_; }

  protected:
    virtual void on_final_release() {}

  private:
    void on_last_release() final { on_final_release(); }
    void on_misuse(const char *call) final;

    std::string kind_;
};

#define SIM_REFCOUNTED WMRT_REFCOUNTED

struct injection {
    std::string name;
    int ordinal = 1;
    bool from = false; // every call from ordinal on
    HRESULT result = E_FAIL;
};

struct reader_state;

struct state {
    // module
    bool module_present = true;
    std::set<std::string> removed_entry_points;
    int loads = 0;
    int frees = 0;
    int held = 0;
    // COM
    HRESULT co_initialize_result = S_OK;
    int co_initializes = 0;
    int co_uninitializes = 0;
    int com_depth = 0;
    bool detector_registered = true;
    // memory
    std::map<const void *, size_t> heap_blocks;
    std::set<const void *> freed_heap_blocks;
    std::map<const void *, size_t> co_task_blocks;
    std::set<const void *> freed_co_task_blocks;
    std::map<const void *, std::u16string> bstrs;
    std::set<const void *> freed_bstrs;
    // objects, alive or shells
    std::vector<std::unique_ptr<counted>> objects;
    // log, injection, errors
    std::vector<call> log;
    std::map<std::string, int> ordinals;
    std::vector<injection> injections;
    std::vector<std::string> errors;
    // content
    std::map<std::string, std::shared_ptr<file>> files;
    std::vector<codec> video_codecs;
    std::vector<codec> audio_codecs;
    WORD stream_number_base = 0;
    WORD decoded_video_bit_count = 24;
    std::string temp_path = "/sim/tmp/";
    // records
    std::vector<profile_record> profiles;
    std::vector<writer_record> writers;
    std::vector<reader_record> readers;
};

state &the_state();
void reset_state();

// Heap blocks that were alive when the sim was reset (and freed then). A
// library may still give one back, from module state that outlived the
// reset; that is not its fault, and the block must not be freed again.
std::set<const void *> &forgotten_heap_blocks();

// Registers a new object (reference count 1) and returns it.
template <typename T, typename... Args> T *make(Args &&...args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T *result = object.get();
    the_state().objects.push_back(std::move(object));
    return result;
}

void record_error(const std::string &text);

// The prologue of every logged operation: logs `name(args)`, records an
// error when `self` is an object already released, and gives the injected
// result when this call is to fail.
std::optional<HRESULT> enter(const counted *self, const std::string &name, const std::string &args,
                             bool injectable = true);

// QueryInterface's prologue: the operation is named after the interface
// asked for. Clears *out (when out is not null).
std::optional<HRESULT> enter_query(const counted *self, const std::string &interface_name,
                                   REFIID iid, void **out);

// ---- rendering --------------------------------------------------------------

using wmrt::utf16_of;
using wmrt::utf8;

std::string guid_name(const GUID &guid);
std::string render(const GUID &guid);
std::string render(const WCHAR *text); // quoted, or null
std::string render(const char *text);  // quoted, or null
std::string render(const void *pointer);
std::string render(double value);
template <typename T>
std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, std::string> render(T value) {
    if constexpr (std::is_enum_v<T>)
        return std::to_string(static_cast<long long>(value));
    else if constexpr (std::is_signed_v<T>)
        return std::to_string(static_cast<long long>(value));
    else
        return std::to_string(static_cast<unsigned long long>(value));
}

template <typename... Args> std::string args(const Args &...values) {
    std::string text;
    ((text += (text.empty() ? "" : ", ") + render(values)), ...);
    return text;
}

// ---- memory the sim hands out -------------------------------------------------

void *co_task_alloc(size_t size);

// ---- media types ------------------------------------------------------------

// A count of 100 ns units, rounded; 0 below or at 0 (and for NaN), the
// largest QWORD above its range.
QWORD round_units(double value);

// The media-type blocks are the runtimes' shared ones (media_type.h).
using wmrt::get_media_type;
using wmrt::media_type_size;
using wmrt::read_media_type;

// ---- objects the parts make for each other ----------------------------------

// A sample buffer of `max_length` bytes, its length set to `length`.
INSSBuffer *make_buffer(const std::string &kind, std::vector<BYTE> data, DWORD max_length,
                        size_t owner);
// The writer's view of one of its buffers: null when `buffer` is not a
// live buffer of `owner`.
struct buffer_view {
    const BYTE *data;
    DWORD length;
};
bool view_buffer(INSSBuffer *buffer, size_t owner, buffer_view &view);

// A stream configuration over a copy of a record; one whose media type is
// video also answers for IWMVideoMediaProps.
IWMStreamConfig *make_stream_config(const std::string &kind, const stream_config_record &record);
// The record behind one of the sim's configurations, or null.
const stream_config_record *config_record(IWMStreamConfig *config);
// The record behind one of the sim's writable profiles, or null.
const profile_record *profile_of(IWMProfile *profile);

// A read-only profile over an open file's streams.
IWMProfile *make_file_profile(std::shared_ptr<const file> f);
IWMSyncReader *make_reader();
IWMWriter *make_writer();
IWMProfileManager *make_profile_manager();
IMediaDet *make_detector();

// GetAttributeByName over a list of attributes, and its log arguments.
HRESULT header_attribute(const std::vector<attribute> &list, WORD *stream, LPCWSTR name,
                         WMT_ATTR_DATATYPE *type, BYTE *value, WORD *length);
std::string header_attribute_args(const WORD *stream, LPCWSTR name, const BYTE *value,
                                  const WORD *length);

// Fills the registry entry of a finished writer's file.
void finish_written_file(const writer_record &record);

// A fresh identifier for the objects of one reader or writer.
size_t next_owner_id();

bool is_video(const GUID &majortype);
bool is_audio(const GUID &majortype);

} // namespace sim::detail

#endif
