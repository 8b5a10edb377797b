// The simulated Windows Media runtime: an in-process wmvcore.dll, media
// detector, COM and process heap that the tests script and inspect. The
// library reaches it only through its platform layer (the process runtime
// table); tests use the functions below.
//
// Every platform call is logged with its arguments and may be made to fail
// by its name and call ordinal. Every COM object, heap block, CoTaskMem
// block and BSTR handed out is counted while alive, so that a test can
// assert that nothing was left behind.
#ifndef TESSRA_SIM_SIM_H
#define TESSRA_SIM_SIM_H

#include "media_type.h"
#include "wmsdk/results.h"
#include "wmsdk/wmsdk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// Results the sim gives that the platform headers of this system lack.
using wmrt::ASF_E_BUFFERTOOSMALL;
using wmrt::ASF_E_NOTFOUND;
using wmrt::CLASS_E_NOAGGREGATION;
using wmrt::CO_E_NOTINITIALIZED;
using wmrt::NS_E_FILE_NOT_FOUND;
using wmrt::NS_E_INVALID_REQUEST;
using wmrt::NS_E_INVALID_STREAM;

// FOURCCs and format tags of the default catalogue.
constexpr DWORD FOURCC_WMV1 = 0x31564D57; // 'WMV1'
constexpr DWORD FOURCC_WMV2 = 0x32564D57; // 'WMV2'
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x0161;

// ---- Whole-sim state --------------------------------------------------------

// Forgets everything: files, codecs, injections, log, counters, records,
// module and COM configuration, and every object (alive or released).
// Pointers the library still holds into the sim are dangling afterwards.
void reset();

// ---- Module wmvcore.dll ------------------------------------------------------

// Whether LoadLibraryA("wmvcore.dll") finds the module (default true).
// LoadLibraryA of any other name returns null.
void set_module_present(bool present);
// Makes GetProcAddress return null for one of the four entry points
// ("WMCreateSyncReader", "WMCreateIndexer", "WMCreateWriter",
// "WMCreateProfileManager").
void remove_entry_point(const std::string &name);
int load_library_count(); // successful LoadLibraryA calls
int free_library_count(); // successful FreeLibrary calls
int modules_held();       // loads not yet freed

// ---- COM --------------------------------------------------------------------

// What CoInitialize returns (default S_OK). An injected failure of
// "CoInitialize" takes precedence for that call. S_OK and S_FALSE both
// leave COM initialised on the thread.
void set_co_initialize_result(HRESULT result);
int co_initialize_count();
int co_uninitialize_count();
// Whether CLSID_MediaDet is registered (default true); else CoCreateInstance
// gives REGDB_E_CLASSNOTREG. CoCreateInstance needs COM initialised.
void set_media_detector_registered(bool registered);

// ---- Media types ------------------------------------------------------------

// A WM_MEDIA_TYPE with its format block (the runtimes' shared record,
// media_type.h). The runtime hands it out as one block: the WM_MEDIA_TYPE,
// then the format bytes, pbFormat pointing right after the WM_MEDIA_TYPE
// (null when there are no format bytes). video_type and audio_type build
// the usual ones; video_info and wave_format read their records back.
using wmrt::audio_type;
using wmrt::media_type;
using wmrt::other_type;
using wmrt::set_video_info;
using wmrt::set_wave_format;
using wmrt::video_info;
using wmrt::video_type;
using wmrt::wave_format;

// ---- Media files ------------------------------------------------------------

// One header attribute. stream 0 is file level.
struct attribute {
    WORD stream = 0;
    std::string name; // UTF-8; the library asks in UTF-16
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    std::vector<BYTE> value;
};

// One decoded sample of a stream's timeline.
struct sample {
    QWORD time = 0;     // 100 ns units
    QWORD duration = 0; // 100 ns units
    DWORD flags = 0;
    std::vector<BYTE> data;
};

// One stream of a file's profile, with its decoded output.
struct stream {
    WORD number = 0;
    std::optional<DWORD> output; // reader output number; default: its index
    media_type output_type;      // what GetOutputProps/GetMediaType give
    DWORD max_output_sample_size = 0;
    std::vector<sample> samples; // in decoding order
};

// What the media detector answers for one of its streams.
struct detector_stream {
    GUID majortype = {};              // MEDIATYPE_Video, MEDIATYPE_Audio or other
    bool media_type_fails = false;    // get_StreamMediaType fails
    std::optional<double> frame_rate; // get_FrameRate; none: it fails
    std::optional<double> length;     // get_StreamLength in seconds; none: it fails
    std::vector<BYTE> format;         // pbFormat bytes (a CoTaskMem block); none: null
    bool with_unknown = false;        // pUnk is a counted object the caller releases
};

// The media detector's view of a file.
struct detector_answers {
    bool refuse_filename = false;         // put_Filename fails
    bool output_streams_fails = false;    // get_OutputStreams fails
    std::optional<LONG> output_streams;   // count reported; default streams.size()
    std::vector<detector_stream> streams; // answers per detector stream index
};

// A media file known to the sim, by name.
struct file {
    std::string name;
    std::vector<attribute> attributes;
    std::vector<stream> streams; // profile order
    detector_answers detector;
    bool complete = true; // false while a writer has it open: Open fails
};

// Creates (or replaces) a file; the reference stays valid until the file
// is removed or the sim is reset.
file &add_file(const std::string &name);
file *find_file(const std::string &name);
bool file_exists(const std::string &name);
void remove_file(const std::string &name);
std::vector<std::string> file_names();

// Header attributes (replacing one of the same stream and name).
void set_attribute(file &f, const std::string &name, WMT_ATTR_DATATYPE type,
                   std::vector<BYTE> value, WORD stream = 0);
void set_qword_attribute(file &f, const std::string &name, QWORD value);
void set_bool_attribute(file &f, const std::string &name, BOOL value); // 4 bytes
void set_dword_attribute(file &f, const std::string &name, DWORD value);
// A WMT_TYPE_STRING value: the UTF-16 text with its terminator.
void set_string_attribute(file &f, const std::string &name, const std::string &utf8);
void set_string_attribute(file &f, const std::string &name, const std::u16string &text);
void remove_attribute(file &f, const std::string &name, WORD stream = 0);
const attribute *find_attribute(const file &f, const std::string &name, WORD stream = 0);

// A recognisable byte for offset `offset` of sample `index` (not periodic
// in the offset, different between samples).
BYTE pattern_byte(uint32_t index, uint32_t offset);
std::vector<BYTE> pattern_bytes(uint32_t index, size_t length);

// Video timeline: `count` frames of `frame_bytes` each, frame i (counted
// from `first`) at time round(i * 10^7 / fps), lasting one period, its
// data pattern_bytes(i, frame_bytes).
std::vector<sample> video_frames(uint32_t count, double fps, DWORD frame_bytes, uint32_t first = 0);
// Audio timeline: one buffer per length, each stamped with the time of its
// first sample frame at `sample_rate` (block_align bytes per frame), its
// data pattern_bytes(buffer index, length).
std::vector<sample> audio_buffers(const std::vector<DWORD> &lengths, DWORD sample_rate,
                                  WORD block_align);
std::vector<sample> audio_buffers(uint32_t count, DWORD length, DWORD sample_rate,
                                  WORD block_align);

// Detector answers for a stream of each kind.
detector_stream detector_video(double frame_rate, double length);
detector_stream detector_audio(double length);

// ---- Codec catalogue --------------------------------------------------------

struct codec {
    std::u16string name;
    std::vector<media_type> formats;
};

// The installed codecs, by kind; tests edit them freely (the profile
// manager's IWMCodecInfo reads them at each call).
std::vector<codec> &video_codecs();
std::vector<codec> &audio_codecs();
// WMV1 and WMV2 video (VIDEOINFOHEADER, 24 bits) and a WMA v2 audio codec
// (tag 0x161) with 44100/2/16 at 128, 96 and 64 kbit/s, 48000/2/16,
// 22050/2/16 and 44100/1/16.
void install_default_codecs();
void clear_codecs();

// ---- Stream configurations, profiles and the writer --------------------------

// A stream configuration's recorded state.
struct stream_config_record {
    WORD number = 0;
    std::string name;       // UTF-8 of SetStreamName
    std::string connection; // UTF-8 of SetConnectionName
    DWORD bitrate = 0;
    bool bitrate_set = false;
    media_type type;
    std::optional<DWORD> quality;
    std::optional<LONGLONG> max_key_frame_spacing;
};

struct profile_record {
    std::optional<WMT_VERSION> version; // from CreateEmptyProfile
    std::vector<stream_config_record> streams;
};

// The number the first stream of a new profile gets is base + 1 (default
// base 0); CreateNewStream numbers a scratch configuration with
// base + streams added + 1. Applies to profiles created afterwards.
void set_stream_number_base(WORD base);

struct written_attribute {
    WORD stream = 0;
    std::string name; // UTF-8
    WMT_ATTR_DATATYPE type = WMT_TYPE_BINARY;
    WORD language = 0;
    std::vector<BYTE> value; // the `length` bytes given
    DWORD length = 0;
};

struct written_sample {
    DWORD input = 0;
    QWORD time = 0;
    DWORD flags = 0;
    std::vector<BYTE> data;
};

// A type given to one of the writer's inputs by SetInputProps.
struct written_input {
    DWORD input = 0;
    media_type type;
};

struct writer_record {
    std::optional<profile_record> profile; // snapshot taken by SetProfile
    std::string file_name;                 // UTF-8 of SetOutputFilename
    std::vector<written_input> inputs;     // in the order they were set
    std::vector<written_attribute> attributes;
    std::vector<written_sample> samples;
    bool began = false;
    bool ended = false;
};

// Records in creation order; they outlive the objects.
const std::vector<profile_record> &profiles();
const std::vector<writer_record> &writers();
const writer_record *last_writer(); // null when none was created
// biBitCount of the decoded video output of files that a writer finished
// (default 24).
void set_decoded_video_bit_count(WORD bits);

// ---- The synchronous reader -------------------------------------------------

struct range_record {
    QWORD start = 0;
    LONGLONG duration = 0;
};

struct reader_record {
    std::string file_name; // UTF-8 of the last successful Open
    bool open = false;
    int close_calls = 0;
    std::vector<range_record> ranges; // every successful SetRange
    std::vector<std::pair<WORD, WMT_STREAM_SELECTION>> selections;
    std::vector<std::pair<WORD, BOOL>> read_stream_samples; // (stream, compressed)
};

const std::vector<reader_record> &readers();
const reader_record *last_reader(); // null when none was created

// ---- Temporary directory and files ------------------------------------------

// The path GetTempPathA gives (default "/sim/tmp/").
void set_temp_path(const std::string &path);

// ---- Failure injection ------------------------------------------------------

// Makes call number `ordinal` (1-based, counted since the last clear_log)
// of the named operation fail with `result`. Operations are named
// "Interface::Method" (QueryInterface with the interface asked for, e.g.
// "IWMSyncReader::QueryInterface(IWMProfile)") and functions by their name
// ("WMCreateSyncReader", "CoInitialize", "HeapAlloc", "LoadLibraryA", ...).
// A failing function with no HRESULT gives its failure value instead (null,
// 0 or -1). The injected result is returned as is, also when it is not a
// failure (e.g. S_FALSE for CoInitialize); the operation does nothing else.
void fail(const std::string &operation, int ordinal = 1, HRESULT result = E_FAIL);
// Every call from `ordinal` on.
void fail_from(const std::string &operation, int ordinal = 1, HRESULT result = E_FAIL);
void clear_failures();

// ---- The log ----------------------------------------------------------------

struct call {
    std::string name;       // the operation's name, as fail() takes it
    int ordinal = 0;        // 1 for its first call since the last clear_log
    std::string text;       // name and arguments, e.g. "IWMSyncReader::SetRange(3333333, 0)"
    bool injectable = true; // false for frees and CoUninitialize/FreeLibrary
};

// Calls since the last clear_log, in order. Release and AddRef are not
// logged; GetProcessHeap is not either.
const std::vector<call> &calls();
// Forgets the log and restarts every operation's ordinal; injections stay.
void clear_log();
// Number of logged calls of one operation.
int call_count(const std::string &operation);
// Texts of the logged calls of one operation, in order.
std::vector<std::string> call_texts(const std::string &operation);
// The injectable calls (name and ordinal) in order: the points a
// fault-injection loop fails one by one.
std::vector<call> operations();
// The whole log, one call per line.
std::string log_text();

// ---- Accounting -------------------------------------------------------------

int live_objects(); // COM objects with a reference count above 0
int live_heap_blocks();
int live_co_task_blocks();
int live_bstrs();
// One line per object or block still alive ("IWMProfile refs=1",
// "heap block of 120 bytes", ...); empty when nothing is left.
std::string leaks();
// The same, leaving out the heap blocks in `kept` (blocks the library keeps
// by design, such as its codec tables).
std::string leaks(const std::vector<const void *> &kept);
// Library faults seen: a Release below zero, a call on a released object,
// a double or unknown free, an unbalanced FreeLibrary or CoUninitialize.
const std::vector<std::string> &errors();
void clear_errors();

} // namespace sim

#endif
