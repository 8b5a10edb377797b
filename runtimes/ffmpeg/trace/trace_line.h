// The trace's output: one line per call on the standard error, whole lines
// only, whichever thread writes them. A line is
//   tessra:trace:<channel>: <object> <Interface>::<Method>(<arguments>) -> <result>, <out values>
// with the runtime's own object, times in 100-ns units and seconds, and
// identifiers by name where the runtime knows them. Sample contents are
// never written, only their sizes.
#ifndef TESSRA_FFMPEG_TRACE_TRACE_LINE_H
#define TESSRA_FFMPEG_TRACE_TRACE_LINE_H

#include "trace/channels.h"
#include "wmsdk/wmsdk.h"

#include <cstddef>

namespace ffrt {
namespace trace {

// A line of the channel, when it is on.
void write_channel_line(channel where, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// A line about the trace itself ("tessra:trace: ..."), always.
void write_note(const char *format, ...) __attribute__((format(printf, 1, 2)));

// One call, written when it goes out of scope. The arguments go between
// the parentheses until `result` closes them; what follows are out values.
class call_line {
  public:
    // A call of `method` on `object` through `interface`; a function of
    // the system (CoCreateInstance) has neither.
    call_line(channel where, const void *object, const char *interface, const char *method);
    ~call_line();
    call_line(const call_line &) = delete;
    call_line &operator=(const call_line &) = delete;

    call_line &add(const char *format, ...) __attribute__((format(printf, 2, 3)));
    call_line &text(const WCHAR *text);              // quoted; null as null
    call_line &text(const WCHAR *text, size_t most); // at most `most` units
    call_line &time(QWORD time);                     // "T (S s)"
    call_line &signed_time(LONGLONG time);
    call_line &guid(const GUID &guid);
    call_line &media_type(const WM_MEDIA_TYPE *type);
    call_line &result(HRESULT result);

  private:
    void append(const char *piece, size_t length);

    bool on_;
    size_t used_ = 0;
    char buffer_[2048];
};

} // namespace trace
} // namespace ffrt

#endif
